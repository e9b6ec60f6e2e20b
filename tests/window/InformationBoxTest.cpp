// Information boxes show each line of their text as one line: the box is as
// wide as its longest line.
#include "CommandFixture.h"

#include <QAbstractButton>
#include <QLabel>

namespace {
// What Measure read from a box. The numbers stay 0 when no label carries the box's text, and the
// line count check then fails.
struct BoxText {
    QString text;
    int lines = 0;
    int widestLine = 0;
    int labelWidth = 0;
    int shownHeight = 0;
    int unwrappedHeight = 0;
};

// The height the label's text takes at the label's width, against the
// height it takes unwrapped: they agree when no line wraps.
BoxText Measure(QMessageBox* box) {
    BoxText seen;
    seen.text = box->text();
    for (QLabel* label : box->findChildren<QLabel*>()) {
        // A message box may hold other labels, such as the one for its icon, so the text picks out
        // the right one.
        if (label->text() != box->text())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        // Empty lines count too: "a\n\nb" splits into three.
        const QStringList lines = seen.text.split('\n');
        seen.lines = int(lines.size());
        for (const QString& line : lines)
            seen.widestLine = std::max(seen.widestLine, metrics.horizontalAdvance(line));
        seen.labelWidth = label->contentsRect().width() - 2 * label->margin();
        // The height of 100000 sets no practical limit. A line too wide for the label wraps here
        // and makes this height greater than the unwrapped one.
        seen.shownHeight =
            metrics.boundingRect(QRect(0, 0, seen.labelWidth, 100000), Qt::TextWordWrap, seen.text)
                .height();
        seen.unwrappedHeight = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, seen.text).height();
    }
    return seen;
}
} // namespace

class InformationBoxTest : public CommandTest {};

TEST_F(InformationBoxTest, TipsAndAboutShowEveryLineUnwrapped) {
    const std::pair<QAction*, int> boxes[] = {{form->Help_Tips_MItem, 11},
                                              {form->Help_About_MItem, 3}};
    for (const auto& [item, lines] : boxes) {
        SCOPED_TRACE(item->text().toStdString());
        BoxText seen;
        OnNextModal([&seen](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            // Measured while the box is still open and copied into seen, since the label's width
            // is that of the shown box.
            seen = Measure(box);
            box->button(QMessageBox::Ok)->click();
        });
        // Returns after the box has been answered, so seen is filled by the next line. The answer
        // must be armed beforehand.
        TForm1::Click(item);
        EXPECT_EQ(seen.lines, lines);
        EXPECT_GE(seen.labelWidth, seen.widestLine);
        EXPECT_EQ(seen.shownHeight, seen.unwrappedHeight);
    }
}

TEST_F(InformationBoxTest, TheCloseQuestionIsAsWideAsItsText) {
    SetOptions([](AppSystemOptions& o) { o.Confirm = true; });
    BoxText seen;
    OnNextModal([&seen](QWidget* modal) {
        auto* box = static_cast<QMessageBox*>(modal);
        seen = Measure(box);
        box->button(QMessageBox::Cancel)->click();
    });
    // The Cancel armed above makes close() return false, and the form stays open.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(seen.lines, 3);
    EXPECT_GE(seen.labelWidth, seen.widestLine);
}
