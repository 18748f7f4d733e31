/* A stand-in for the kernel's hidraw driver and for libudev, preloaded into a
 * process (LD_PRELOAD) so that the real hidraw backend runs unchanged against
 * simulated locks.
 *
 * It serves the folder named by VELKOR_HIDRAW_STANDIN:
 *   sim/      a simulator directory: each plugged lock with a HID link is a
 *             hidraw device, unplugging it removes the device
 *   dev/      the device nodes, hidraw-NAME, made by the stand-in with mknod
 *             (character devices with /dev/null's numbers, mode 0666 as the
 *             udev rule grants); real nodes, so that file locks and
 *             permissions on them behave as on a lock's node
 *   foreign   optional: one device that is not a lock per line, "NAME HID_ID"
 *
 * What it answers: udev enumeration of the hidraw subsystem with the HID_ID
 * property and the bcdDevice, idVendor, idProduct and bInterfaceNumber
 * attributes of the USB parents; udev monitor events ("add", "remove") when
 * lock files come and go; HIDIOCGRAWINFO, HIDIOCSFEATURE and HIDIOCGFEATURE
 * on a descriptor of a node, the reports handed to the lock's HID link byte
 * for byte with their report ID, the transfer's errors as the kernel gives
 * them (ENODEV once the lock is gone, EPIPE for a report the lock refused).
 *
 * Every node carries /dev/null's numbers, so under the stand-in /dev/null also
 * counts as a hidraw node.
 *
 * The functions below steer the stand-in of this process, for tests linked
 * against it. */
#ifndef VELKOR_TESTS_HIDRAW_STANDIN_H
#define VELKOR_TESTS_HIDRAW_STANDIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The environment variable naming the stand-in's folder. */
#define HIDRAW_STANDIN_ENV "VELKOR_HIDRAW_STANDIN"

/* Whether this process runs under the stand-in: its libudev and ioctl calls
 * reach it. */
int hidraw_standin_active(void);

/* The next `reports` reads of a feature report from the lock (HIDIOCGFEATURE)
 * fail with EPIPE, as a busy lock stalls them while it computes. */
void hidraw_standin_stall(const char *lock_name, uint32_t reports);

/* After `reports` more feature-report transfers the lock is pulled out: it is
 * unplugged, its node removed, and every transfer on it fails with ENODEV. */
void hidraw_standin_unplug_after(const char *lock_name, uint32_t reports);

/* How often the node hidraw-NAME was opened in this process. */
uint32_t hidraw_standin_opens(const char *device_name);

/* How many feature-report transfers reached devices in this process. */
uint32_t hidraw_standin_transfers(void);

#ifdef __cplusplus
}
#endif

#endif
