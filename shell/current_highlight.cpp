/*
 * Keeps a view's selection on its current item. keepHighlightOnCurrent queues highlightCurrent
 * after every selection or current-item change of the view's selection model. highlightCurrent
 * clears the selection when no item is current, and otherwise makes the current index the only one
 * selected.
 */
#include "shell/current_highlight.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>

namespace {

void highlightCurrent(QAbstractItemView *view) {
    QItemSelectionModel *selection = view->selectionModel();
    const QModelIndex current = selection->currentIndex();
    const QModelIndexList highlighted = selection->selectedIndexes();
    if (!current.isValid()) {
        if (!highlighted.isEmpty()) {
            selection->clearSelection();
        }
        return;
    }
    // Selecting only when the highlight differs ends the loop: select() emits selectionChanged,
    // which queues one more pass, and that pass finds nothing to change.
    if (highlighted.size() != 1 || highlighted.first() != current) {
        selection->select(current, QItemSelectionModel::ClearAndSelect);
    }
}

} // namespace

void keepHighlightOnCurrent(QAbstractItemView *view) {
    // A queued call can run after the view is destroyed; the QPointer is null then, and the lambda
    // checks it.
    const QPointer<QAbstractItemView> guarded(view);
    const auto follow = [guarded]() {
        if (guarded != nullptr && guarded->selectionModel() != nullptr) {
            highlightCurrent(guarded);
        }
    };
    // Queued: within the event the current item and the highlight may differ for a moment.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, follow,
                     Qt::QueuedConnection);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view, follow,
                     Qt::QueuedConnection);
}
