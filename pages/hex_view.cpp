#include "hex_view.h"

#include "widgets/qhexedit.h"

#include <QApplication>
#include <QVBoxLayout>

namespace {

constexpr int kFontGrowthPixels = 14;
constexpr int kAddressDigits = 8;

} // namespace

QHexEdit *addHexView(QWidget *host) {
    auto *view = new QHexEdit;
    QFont font = QApplication::font();
    font.setPixelSize(font.pixelSize() + kFontGrowthPixels);
    view->setFont(font);
    view->setAddressArea(true);
    view->setAsciiArea(true);
    view->setHighlighting(true);
    view->setAddressWidth(kAddressDigits);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}
