#pragma once
// Answers the modal dialog a test's next call opens: the action runs on it once the dialog's own
// event loop runs. A dialog of another type fails the test and is closed, so the call returns.
// Header-only; needs Qt Widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

template <class T>
void OnNextModal(std::function<void(T&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
            return;
        }
        action(*dialog);
    });
}

}  // namespace testsupport
