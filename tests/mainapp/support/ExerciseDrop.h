// An exercise line dragged onto an editor's viewport and dropped, as the Analysis page's
// exercise list hands it over.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <string>

#include "mainapp/commands/coding/CodingDrags.h"

namespace mainapptest {

// The drag entering viewport with line under format, then its drop; whether the drop was taken
// (false when the entering drag was refused already).
inline bool DropExercise(QWidget* viewport, const std::string& line,
                         const char* format = mainapp::TCodingDrags::kExerciseMimeType) {
    QMimeData data;
    data.setData(format, QByteArray::fromStdString(line));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {}, QEvent::Drop);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

}  // namespace mainapptest
