#include "hex_view.h"

#include "widgets/hex_glyphs.h"
#include "widgets/qhexedit.h"

#include <QApplication>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kFontGrowthPixels = 14;
constexpr int kAddressDigits = 8;
// The pages were laid out at this DPI.
constexpr qreal kLayoutDpi = 96;
constexpr qreal kPointsPerInch = 72;

} // namespace

QHexEdit *addHexView(QWidget *host) {
    auto *view = new QHexEdit;
    QFont font = QApplication::font();
    // A font sized in points has no pixel size (-1). The pixels are those of the layout's DPI,
    // kept as points so that the view grows with the screen's DPI as every other text does.
    font.setPointSizeF((font.pixelSize() + kFontGrowthPixels) * kPointsPerInch / kLayoutDpi);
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

int oneRowHeight(const QHexEdit *view) {
    return static_cast<int>(std::ceil(HexGlyphs(view->font()).rowHeight())) + 2 * view->frameWidth();
}
