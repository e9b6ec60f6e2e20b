/*
 * Tests which fields AppData::CopyFrom takes over and that the two records share nothing
 * afterwards, along with a new record's values, the active slot and the image size. Most of the
 * copying tests start from Fill, whose values differ from a new record's, so that a field left out
 * of the copy shows up as a mismatch.
 */
#include "model/AppData.h"

#include <gtest/gtest.h>

namespace {

// A record whose every field differs from a new record's.
void Fill(AppData& record, int width, int height, std::uint32_t pixel) {
    // The size comes first: a new record's image has no pixels to fill.
    record.SetImageSize(width, height);
    record.GetBitmap().Fill(pixel);
    record.SetColour(0x112233, 0);
    record.SetColour(0x445566, 1);
    // One slot has a top byte, the other two have none, so a copy that set or cleared it
    // everywhere would fail.
    record.SetColour(0xFF778899, 2);
    record.SetActive(1);
}

TEST(AppDataTest, ANewRecordHasThreeWhiteSlotsSlotZeroActiveAndAnEmptyImage) {
    const AppData record;
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(record.GetColour(slot), 0xFFFFFFu) << slot;
    EXPECT_EQ(record.GetActive(), 0);
    EXPECT_EQ(record.GetBitmap().Width(), 0);
    EXPECT_EQ(record.GetBitmap().Height(), 0);
}

TEST(AppDataTest, CopyFromTakesImageSlotsAndActiveSlot) {
    AppData source;
    Fill(source, 7, 5, 0xFFABCDEFu);
    // The last pixel of a 7 by 5 image, so a copy that stops short is noticed.
    source.GetBitmap().SetPixel(6, 4, 0xFF010203u);
    AppData target;
    target.CopyFrom(source);
    EXPECT_EQ(target.GetBitmap(), source.GetBitmap());
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(target.GetColour(slot), source.GetColour(slot)) << slot;
    EXPECT_EQ(target.GetActive(), 1);
}

// A copy cut down to 24 bits would give 0 here.
TEST(AppDataTest, CopyFromKeepsASlotsTopByte) {
    AppData source;
    source.SetColour(0xFF000000u, 0);
    AppData target;
    target.CopyFrom(source);
    EXPECT_EQ(target.GetColour(0), 0xFF000000u);
}

TEST(AppDataTest, CopyFromReplacesALargerImageWithASmallerOne) {
    AppData source;
    Fill(source, 3, 2, 0xFF00FF00u);
    AppData target;
    // Larger and of another colour, so leftover size or pixels would show.
    Fill(target, 105, 73, 0xFFFFFFFFu);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetBitmap().Width(), 3);
    EXPECT_EQ(target.GetBitmap().Height(), 2);
    EXPECT_EQ(target.GetBitmap(), source.GetBitmap());
}

TEST(AppDataTest, ImagesAreIndependentAfterACopy) {
    AppData source;
    Fill(source, 4, 4, 0xFF000000u);
    AppData target;
    target.CopyFrom(source);

    // Changes each side in turn and looks at the other, then resizes the source: shared pixels
    // would fail in either direction.
    source.GetBitmap().SetPixel(1, 1, 0xFFFF0000u);
    EXPECT_EQ(target.GetBitmap().Pixel(1, 1), 0xFF000000u);
    target.GetBitmap().SetPixel(2, 2, 0xFF00FF00u);
    EXPECT_EQ(source.GetBitmap().Pixel(2, 2), 0xFF000000u);
    source.SetImageSize(9, 9);
    EXPECT_EQ(target.GetBitmap().Width(), 4);
}

TEST(AppDataTest, SlotsAreIndependentAfterACopy) {
    AppData source;
    Fill(source, 1, 1, 0xFF000000u);
    AppData target;
    target.CopyFrom(source);
    source.SetColour(0x000001, 0);
    source.SetActive(2);
    EXPECT_EQ(target.GetColour(0), 0x112233u);
    EXPECT_EQ(target.GetActive(), 1);
}

TEST(AppDataTest, CopyFromItselfChangesNothing) {
    AppData record;
    Fill(record, 6, 3, 0xFF123456u);
    record.GetBitmap().SetPixel(5, 2, 0xFF654321u);
    const Image imageBefore = record.GetBitmap();
    // An equal image could still be a new one; the same address shows that the pixels stayed where
    // they were.
    const std::uint32_t* pixelsBefore = record.GetBitmap().Data();

    record.CopyFrom(record);

    EXPECT_EQ(record.GetBitmap(), imageBefore);
    EXPECT_EQ(record.GetBitmap().Data(), pixelsBefore) << "the image was reallocated";
    EXPECT_EQ(record.GetColour(0), 0x112233u);
    EXPECT_EQ(record.GetColour(1), 0x445566u);
    EXPECT_EQ(record.GetColour(2), 0xFF778899u);
    EXPECT_EQ(record.GetActive(), 1);
}

TEST(AppDataTest, ActiveColourIsTheSlotActiveNames) {
    AppData record;
    record.SetColour(0x0000FF, 2);
    record.SetActive(2);
    EXPECT_EQ(record.GetActiveColour(), 0x0000FFu);
    record.SetActiveColour(0x00FF00);
    EXPECT_EQ(record.GetColour(2), 0x00FF00u);
    // Setting the active colour must leave the slots that are not active white.
    EXPECT_EQ(record.GetColour(0), 0xFFFFFFu);
    EXPECT_EQ(record.GetColour(1), 0xFFFFFFu);
}

TEST(AppDataTest, SetImageSizeGivesTheImageThatSize) {
    AppData record;
    record.SetImageSize(105, 73);
    EXPECT_EQ(record.GetBitmap().Width(), 105);
    EXPECT_EQ(record.GetBitmap().Height(), 73);
}

} // namespace
