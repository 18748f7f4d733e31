#include "device_watch.h"

#include "lockapi/vk_api.h"

#include <QSocketNotifier>

DeviceWatch::DeviceWatch(QObject *parent) : QObject(parent) {}

DeviceWatch::~DeviceWatch() {
    delete notifier_; // before its descriptor closes

    vk_watch_close(watch_);
}

uint32_t DeviceWatch::start() {
    if (const uint32_t status = vk_watch_open(&watch_)) {
        return status;
    }
    notifier_ = new QSocketNotifier(vk_watch_fd(watch_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DeviceWatch::readChanges);
    return 0;
}

void DeviceWatch::readChanges() {
    uint32_t changes = 0;
    if (vk_watch_read(watch_, &changes) != VK_SUCCESS) {
        // A watch that cannot be read would wake the event loop for ever. Stop watching; what was
        // pending may have been a change.
        notifier_->setEnabled(false);
        emit locksChanged(true);
        return;
    }
    if ((changes & (VK_CHANGE_ARRIVAL | VK_CHANGE_REMOVAL)) != 0) {
        emit locksChanged((changes & VK_CHANGE_REMOVAL) != 0);
    }
}
