// The hex editor on a file of half a megabyte: what one screenful costs to paint, what a
// keystroke costs in the middle of it, and what loading it costs.
#include "widgets/hex_document.h"
#include "widgets/qhexedit.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFileSize = 512 * 1024;

QByteArray sampleFile() {
    QByteArray bytes(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < kFileSize; ++i) {
        bytes[i] = char((i * 31) ^ (i >> 7));
    }
    return bytes;
}

void press(QWidget &widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString &text = QString()) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &event);
}

// An editor the size of the file manager's content view, its cursor halfway through the file.
struct Editor {
    explicit Editor(bool overwrite) {
        editor.resize(894, 300);
        editor.setAddressWidth(8);
        editor.setOverwriteMode(overwrite);
        editor.setData(sampleFile());
        editor.show();
        while (editor.currentAddress() < kFileSize / 2) {
            press(editor, Qt::Key_PageDown);
        }
    }
    QHexEdit editor;
};

void paintOneViewport(benchmark::State &state) {
    Editor view(true);
    // Some edited bytes and a selection on screen, so that every kind of row is drawn.
    press(view.editor, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    press(view.editor, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
    for (int i = 0; i < 40; ++i) {
        press(view.editor, Qt::Key_Right, Qt::ShiftModifier);
    }
    QImage image(view.editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.editor.viewport()->render(&image);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] =
        double(view.editor.viewport()->height()) /
        (double(view.editor.viewport()->height()) / view.editor.verticalScrollBar()->pageStep());
}
BENCHMARK(paintOneViewport)->Unit(benchmark::kMicrosecond);

// Each digit typed replaces half a byte (overwrite) or starts a new byte (insert); the cursor
// walks on from the middle of the file.
void typeDigits(benchmark::State &state, bool overwrite) {
    Editor view(overwrite);
    for (auto _ : state) {
        press(view.editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    }
    benchmark::DoNotOptimize(view.editor.currentAddress());
}
BENCHMARK_CAPTURE(typeDigits, overwrite, true)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(typeDigits, insert, false)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// The worst case for insertion: every edit lands half the file away from the previous one.
void insertFarFromLastEdit(benchmark::State &state) {
    HexDocument document;
    document.setData(sampleFile());
    qint64 pos = kFileSize / 4;
    for (auto _ : state) {
        document.insert(pos, QByteArray(1, 'x'));
        pos = pos == kFileSize / 4 ? 3 * kFileSize / 4 : kFileSize / 4;
    }
}
BENCHMARK(insertFarFromLastEdit)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void setData(benchmark::State &state) {
    QHexEdit editor;
    const QByteArray file = sampleFile();
    for (auto _ : state) {
        editor.setData(file);
    }
}
BENCHMARK(setData)->Unit(benchmark::kMicrosecond);

void data(benchmark::State &state) {
    QHexEdit editor;
    editor.setData(sampleFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(editor.data());
    }
}
BENCHMARK(data)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
