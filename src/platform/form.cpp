#include "platform/form.h"

#include "platform/application.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QScreen>
#include <cmath>

namespace {

QFont fontOfPixelSize(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// The pixel size whose text height comes closest to `textHeight`, the
// smaller size where two are equally close.
int pixelSizeForTextHeight(const QString &family, int textHeight)
{
    int best = textHeight;
    int bestMiss = -1;
    for (int size = std::max(1, textHeight / 2); size <= textHeight * 2; ++size) {
        const int miss =
            std::abs(QFontMetrics(fontOfPixelSize(family, size)).height() - textHeight);
        if (bestMiss < 0 || miss < bestMiss) {
            best = size;
            bestMiss = miss;
        }
    }
    return best;
}

} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent) {}

void TForm::SetWindowFont(const QString &family, int designTextHeight, int designPpi)
{
    const QScreen *shown = screen();
    const double ppi = shown != nullptr ? shown->logicalDotsPerInch() : designPpi;
    const int designSize = pixelSizeForTextHeight(family, designTextHeight);
    const int size = static_cast<int>(std::lround(designSize * ppi / designPpi));
    const QFont font = fontOfPixelSize(family, std::max(1, size));
    setFont(font);
    textHeight_ = QFontMetrics(font).height();
    designTextHeight_ = designTextHeight;
}

int TForm::Scaled(int designPixels) const
{
    if (designTextHeight_ == 0 || textHeight_ == designTextHeight_)
        return designPixels;
    return static_cast<int>(
        std::lround(static_cast<double>(designPixels) * textHeight_ / designTextHeight_));
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application == nullptr || Application->MainForm() != this) {
        event->accept();
        return;
    }
    if (Application->CommandRunning()) {
        event->ignore();
    } else {
        event->accept();
    }
    Application->Terminate();
}
