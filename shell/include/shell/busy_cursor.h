#ifndef VELKOR_BUSY_CURSOR_H
#define VELKOR_BUSY_CURSOR_H

// Shows the wait cursor while the window waits for device work; nests.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

#endif
