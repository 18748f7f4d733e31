#ifndef VELKOR_DEVICE_WATCH_H
#define VELKOR_DEVICE_WATCH_H

#include <QObject>
#include <cstdint>

class QSocketNotifier;
struct vk_watch;

// Locks arriving and leaving (real ones through udev, simulated ones in the simulator
// directory), told by the event loop: the watch has no thread of its own.
class DeviceWatch : public QObject {
    Q_OBJECT

public:
    explicit DeviceWatch(QObject *parent = nullptr);
    ~DeviceWatch() override;

    // 0 once watching; otherwise the lock API's status, and no change will be told.
    uint32_t start();

signals:
    // A lock arrived or left (or the watch lost track, so either may have happened); lockLeft
    // when one may have left.
    void locksChanged(bool lockLeft);

private:
    void readChanges();

    vk_watch *watch_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
};

#endif
