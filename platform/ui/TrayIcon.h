#pragma once
// An icon in the notification area with a popup menu. Where the desktop has no notification
// area (some desktops, a bare X server), a small window takes its place, with one button per
// menu command; closing that window only minimises it. When a notification area appears later,
// the icon moves there and the window goes away.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace platform::ui {

class TTrayIcon : public QObject {
public:
    // The tip is cut to 63 characters. The menu stays owned by the caller.
    TTrayIcon(const QIcon& icon, const QString& tip, QMenu* menu, const QString& fallbackTitle,
              QObject* parent = nullptr);
    ~TTrayIcon() override;

    void Show();
    void Hide();

    // A double click on the icon.
    std::function<void()> OnDoubleClick;

private:
    void Place();
    void BuildFallback();

    QIcon icon_;
    QString tip_;
    QMenu* menu_;
    QString fallbackTitle_;
    QSystemTrayIcon* tray_ = nullptr;
    QWidget* fallback_ = nullptr;
    QTimer* watch_ = nullptr;  // looks for a notification area that appears later
    bool shown_ = false;
};

}  // namespace platform::ui
