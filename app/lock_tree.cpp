/*
 * Mirrors the process's lock list in a two-level QTreeWidget: top-level groups keyed by PID text,
 * each holding lock items that store their LockEntry and show a LockNodeWidget. rebuild recreates
 * every item from the list and skips entries the LockReader is still reading; followList and
 * showReadLocks then restore the current item with the tree's signals blocked. followFirstLock_
 * decides whether the first lock is selected automatically. The application-wide event filter that
 * startOver installs clears it, and so does any current-item change that selectForTheUser did not
 * make. showWhenRead_ holds a lock whose reselection waits until the reader has finished it.
 */
#include "lock_tree.h"

#include "lock_node_widget.h"
#include "lock_reader.h"
#include "shell/current_highlight.h"
#include "wrapper/lock_list.h"
#include "wrapper/lock_texts.h"

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <utility>

namespace {

// A group item keeps its PID, in decimal, under this role; a lock item its entry under UserRole.
constexpr int kPidRole = Qt::UserRole + 10;

// A group item stores no entry under UserRole, so it yields null, as a null item does.
LockEntry *lockOf(const QTreeWidgetItem *item) {
    return item != nullptr ? item->data(0, Qt::UserRole).value<LockEntry *>() : nullptr;
}

} // namespace

LockTree::LockTree(QTreeWidget *tree, const LockReader &reader, QObject *parent)
    : QObject(parent), tree_(tree), reader_(reader) {
    // A lock highlighted is the lock the pages show: Cancel at a question puts both back.
    keepHighlightOnCurrent(tree_);
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LockTree::showHighlightInNodes);
    // Only user-made changes end the following. Changes made under a QSignalBlocker (followList,
    // showReadLocks, reAdd, putBack) never reach this lambda.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                if (!selectingForTheUser_) {
                    followFirstLock_ = false;
                }
                emit currentLockChanged(lockOf(current), previous);
            });
}

LockEntry *LockTree::currentLock() const {
    return lockOf(tree_->currentItem());
}

void LockTree::startOver() {
    tree_->clear();
    followFirstLock_ = true;
    showWhenRead_ = nullptr;
    // The filter stays installed until stopFollowingFirstLock removes it; the filter itself only
    // clears the flag.
    qApp->installEventFilter(this);
}

void LockTree::stopFollowingFirstLock() {
    followFirstLock_ = false;
    qApp->removeEventFilter(this);
}

bool LockTree::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Only presses on widgets of the tree's own window count. Other windows and other event types
    // leave the flag alone.
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == tree_->window()) {
        // Moving the selection now would take what the user works on from under them.
        followFirstLock_ = false;
    }
    // The base filter returns false, so the event still goes on to its target.
    return QObject::eventFilter(watched, event);
}

LockEntry *LockTree::followList(LockEntry *shown) {
    // Set only while shown is being read, because rebuild then gives it no node.
    showWhenRead_ = shown != nullptr && reader_.isBeingRead(shown) ? shown : nullptr;
    {
        const QSignalBlocker blocker(tree_);
        rebuild();
        QTreeWidgetItem *current = itemOf(shown);
        // A lock read anew is selected again once it is; meanwhile nothing is.
        tree_->setCurrentItem(current != nullptr         ? current
                              : showWhenRead_ != nullptr ? nullptr
                                                         : firstLockItem());
    }
    return currentLock();
}

void LockTree::showReadLocks() {
    QTreeWidgetItem *current = tree_->currentItem();
    LockEntry *currentLock = lockOf(current);
    // Groups are recreated by rebuild, so a current group is recognised again by its PID text, not
    // by its pointer.
    const QString currentGroup = current != nullptr && current->parent() == nullptr
                                     ? current->data(0, kPidRole).toString()
                                     : QString();
    {
        const QSignalBlocker blocker(tree_);
        rebuild();
        QTreeWidgetItem *again = itemOf(currentLock);
        // Runs only when the old lock has no node now. It matches a group only if the old current
        // item was a group, so a vanished lock leaves nothing current.
        for (int i = 0; again == nullptr && current != nullptr && i < tree_->topLevelItemCount(); ++i) {
            if (currentLock == nullptr &&
                tree_->topLevelItem(i)->data(0, kPidRole).toString() == currentGroup) {
                again = tree_->topLevelItem(i);
            }
        }
        tree_->setCurrentItem(again);
    }
    // While a lock awaits reselection, the first-lock rule is skipped. Once the reader is done the
    // wait ends, even if the lock got no node and itemOf gives null.
    if (showWhenRead_ != nullptr) {
        if (!reader_.isBeingRead(showWhenRead_)) {
            selectForTheUser(itemOf(std::exchange(showWhenRead_, nullptr)));
        }
        return;
    }
    // Not blocked: currentLockChanged fires, and followFirstLock_ survives because
    // selectingForTheUser_ is set.
    if (followFirstLock_ || tree_->currentItem() == nullptr) {
        selectForTheUser(firstLockItem());
    }
}

void LockTree::forget(const LockEntry *lock) {
    // Keeps showReadLocks from later comparing or selecting an entry that is going away.
    if (showWhenRead_ == lock) {
        showWhenRead_ = nullptr;
    }
}

void LockTree::selectForTheUser(QTreeWidgetItem *item) {
    // Null or the item already current does nothing, so no signal is emitted.
    if (item == nullptr || item == tree_->currentItem()) {
        return;
    }
    // setCurrentItem emits currentItemChanged synchronously, so the lambda sees this flag while it
    // runs.
    selectingForTheUser_ = true;
    tree_->setCurrentItem(item);
    selectingForTheUser_ = false;
}

void LockTree::putBack(QTreeWidgetItem *item) {
    // Blocked, so neither currentLockChanged nor the followFirstLock_ reset happens.
    const QSignalBlocker blocker(tree_);
    tree_->setCurrentItem(item);
}

void LockTree::rebuild() {
    tree_->clear();
    for (LockEntry *lock : LockList::instance().entries()) {
        if (!reader_.isBeingRead(lock)) {
            addNode(lock);
        }
    }
    tree_->expandAll();
}

void LockTree::reAdd(LockEntry *lock) {
    // The lock stays the one shown: the pages keep showing it as they do, unsaved edits included.
    const QSignalBlocker blocker(tree_);
    addNode(lock);
    // Null only for a null lock, which addNode ignores.
    if (QTreeWidgetItem *item = itemOf(lock)) {
        tree_->setCurrentItem(item);
    }
}

void LockTree::addNode(LockEntry *lock) {
    if (lock == nullptr) {
        return;
    }
    // Keeps one item per lock. When the lock's PID changed, it moves to its new group.
    delete itemOf(lock);
    auto *item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, QVariant::fromValue(lock));
    QTreeWidgetItem *group = groupOf(*lock);
    group->addChild(item);
    group->setExpanded(true);
    showLock(lock);

    // Walks backwards so that taking an item does not shift indexes still to be checked. This
    // drops the group a moved lock left empty.
    for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) {
        if (tree_->topLevelItem(i)->childCount() == 0) {
            delete tree_->takeTopLevelItem(i);
        }
    }
}

void LockTree::showLock(LockEntry *lock) {
    QTreeWidgetItem *item = itemOf(lock);
    if (item == nullptr) {
        return;
    }
    // An item keeps its node across showLock calls; the node and its connections are made only
    // once.
    auto *node = qobject_cast<LockNodeWidget *>(tree_->itemWidget(item, 0));
    if (node == nullptr) {
        node = new LockNodeWidget;
        // The buttons carry the lock their node shows now.
        const auto lockOfButton = [](const QPushButton *button) {
            return button->property("lock").value<LockEntry *>();
        };
        QPushButton *verify = node->verifyButton();
        QPushButton *retry = node->retryButton();
        // The lock is read from the button's property at click time, since each showLock on the
        // node rewrites it; a null property emits nothing.
        connect(verify, &QPushButton::clicked, this, [this, verify, lockOfButton]() {
            if (LockEntry *shown = lockOfButton(verify)) {
                emit verifyRequested(shown);
            }
        });
        connect(retry, &QPushButton::clicked, this, [this, retry, lockOfButton]() {
            if (LockEntry *shown = lockOfButton(retry)) {
                emit retryRequested(shown);
            }
        });
        tree_->setItemWidget(item, 0, node);
    }
    node->showLock(lock);
    // A newly made node starts in the right colours without waiting for a selection change.
    node->setHighlighted(item->isSelected());
    // The screen reader does not see item widgets: the item tells what its node shows.
    item->setData(0, Qt::AccessibleTextRole, node->accessibleText());
}

void LockTree::showHighlightInNodes() {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree_->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            // Only lock items carry nodes; group items are skipped.
            if (auto *node = qobject_cast<LockNodeWidget *>(tree_->itemWidget(group->child(j), 0))) {
                node->setHighlighted(group->child(j)->isSelected());
            }
        }
    }
}

QTreeWidgetItem *LockTree::groupOf(const LockEntry &lock) {
    // Locks whose PID is not known share a group of their own.
    const QString pidText = lock.hasRead(LockInfo::Pid) ? QString::number(lock.pid()) : QString();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (tree_->topLevelItem(i)->data(0, kPidRole).toString() == pidText) {
            return tree_->topLevelItem(i);
        }
    }
    // New groups go last, so groups keep the order in which their first lock was added.
    auto *group = new QTreeWidgetItem(
        tree_, {QStringLiteral("PID: %1").arg(pidText.isEmpty() ? noValueText() : pidText)});
    group->setData(0, kPidRole, pidText);
    return group;
}

QTreeWidgetItem *LockTree::itemOf(const LockEntry *lock) const {
    if (lock == nullptr) {
        return nullptr;
    }
    // The last match wins; addNode keeps at most one item per lock anyway.
    QTreeWidgetItem *found = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree_->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (lockOf(group->child(j)) == lock) {
                found = group->child(j);
            }
        }
    }
    return found;
}

QTreeWidgetItem *LockTree::firstLockItem() const {
    QTreeWidgetItem *firstGroup = tree_->topLevelItem(0);
    // Null on an empty tree; addNode removes empty groups, so any remaining first group has a
    // lock.
    return firstGroup != nullptr ? firstGroup->child(0) : nullptr;
}
