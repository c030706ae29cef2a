#include "platform/ui/TrayIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace platform::ui {
namespace {

// The stand-in window: closing it minimises it, since the program lives on in it.
class TFallbackWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void closeEvent(QCloseEvent* event) override {
        // An accepted close would hide the window, and the menu's commands with it.
        event->ignore();
        showMinimized();
    }
};

}  // namespace

TTrayIcon::TTrayIcon(const QIcon& icon, const QString& tip, QMenu* menu, const QString& fallbackTitle,
                     QObject* parent)
    : QObject(parent), icon_(icon), tip_(tip.left(63)), menu_(menu), fallbackTitle_(fallbackTitle) {}

TTrayIcon::~TTrayIcon() {
    // The window has no parent to delete it, unlike tray_ and watch_, which are children of this
    // object.
    delete fallback_;
}

void TTrayIcon::Show() {
    shown_ = true;
    Place();
}

void TTrayIcon::Hide() {
    shown_ = false;
    if (tray_ != nullptr) tray_->hide();
    if (fallback_ != nullptr) fallback_->hide();
    if (watch_ != nullptr) watch_->stop();
}

void TTrayIcon::Place() {
    if (!shown_) return;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (tray_ == nullptr) {
            tray_ = new QSystemTrayIcon(icon_, this);
            tray_->setToolTip(tip_);
            tray_->setContextMenu(menu_);
            QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick && OnDoubleClick) OnDoubleClick();
            });
        }
        tray_->show();
        delete fallback_;
        // A null pointer makes Place build a new window if the tray is missing at a later Show,
        // with the actions the menu has by then.
        fallback_ = nullptr;
        if (watch_ != nullptr) watch_->stop();
        return;
    }
    if (fallback_ == nullptr) BuildFallback();
    fallback_->show();
    if (watch_ == nullptr) {
        watch_ = new QTimer(this);
        watch_->setInterval(5000);
        QObject::connect(watch_, &QTimer::timeout, this, [this]() {
            // While there is still no tray nothing is touched, so a window the user has minimised
            // stays that way.
            if (QSystemTrayIcon::isSystemTrayAvailable()) Place();
        });
    }
    watch_->start();
}

void TTrayIcon::BuildFallback() {
    fallback_ = new TFallbackWindow();
    fallback_->setObjectName("TrayFallback");
    fallback_->setWindowTitle(fallbackTitle_);
    fallback_->setWindowIcon(icon_);
    auto* layout = new QVBoxLayout(fallback_);
    if (menu_ != nullptr) {
        for (QAction* action : menu_->actions()) {
            if (action->isSeparator()) continue;
            // The ampersand marks the menu's shortcut letter: "&Open" becomes "Open". The text is
            // copied once, so later changes to the action do not reach the button.
            auto* button = new QPushButton(action->text().remove('&'), fallback_);
            button->setObjectName(action->objectName());  // the command's own name
            // The button triggers the action itself, so whatever is connected to the menu command
            // runs for both.
            QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
            layout->addWidget(button);
        }
    }
}

}  // namespace platform::ui
