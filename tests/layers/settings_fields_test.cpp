/*
 * Checks the per-record field tables of the text, image and shape settings. Each key must appear
 * once, and an editor's range must sit inside the stored range. Starting values must fall within
 * both ranges, and drawn fields must not follow keys. It also confirms that FieldRowOf finds a row
 * from a member pointer, and that StartingSettings fills a record with the table's starting
 * values.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "layers/settings_fields.h"

namespace orv {
namespace {

// Each record's table: every key once, and no editor offering what a template cannot hold
// (anything the program saves, it must open again).
template <typename Record> void CheckTable(const char *record) {
  // The record name and, below it, the row name appear in every failure message.
  SCOPED_TRACE(record);
  QSet<QString> names;
  ForEachField<Record>([&](const auto &field) {
    const FieldRow &row = field.row;
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(names.contains(row.name)) << "named twice";
    names.insert(row.name);
    // The editor may offer a narrower span than the range the record can hold.
    const FieldRange offered = row.EditorRange();
    if (row.range.Ranged()) {
      EXPECT_GE(offered.lo, row.range.lo);
      EXPECT_LE(offered.hi, row.range.hi);
      // Drawn, Bool and String fields are exempt from the start-within-range check against the
      // stored range.
      if (!row.drawn && row.type != FieldType::Bool && row.type != FieldType::String) {
        EXPECT_GE(row.start, row.range.lo) << "a new layer starts inside the range";
        EXPECT_LE(row.start, row.range.hi);
      }
    }
    // Against the editor's range only String fields are exempt, so a Bool start must lie within
    // what its editor offers.
    if (offered.Ranged() && !row.drawn && row.type != FieldType::String) {
      EXPECT_GE(row.start, offered.lo) << "a new layer starts where its editor can show it";
      EXPECT_LE(row.start, offered.hi);
    }
    // A drawn field's Follow must be Follow::Not.
    if (row.drawn) EXPECT_EQ(field.follow, Follow::Not) << "drawn fields do not follow keys";
  });
  // Every table, whatever its record, must carry KeyTime and CurrentKey.
  EXPECT_TRUE(names.contains("KeyTime"));
  EXPECT_TRUE(names.contains("CurrentKey"));
}

TEST(SettingsFieldsTest, EveryTableNamesEachFieldOnceWithinItsRange) {
  CheckTable<TextLayerSettings>("text");
  CheckTable<ImageLayerSettings>("image");
  CheckTable<ShapeLayerSettings>("shape");
}

TEST(SettingsFieldsTest, ARowIsFoundByItsMemberAndNewLayersStartFromTheTable) {
  constexpr FieldRow size = FieldRowOf<&TextLayerSettings::FontSize>();
  // FieldRowOf is constexpr, so this range is checked at compile time.
  static_assert(size.range.lo == 1 && size.range.hi == 10000);
  EXPECT_STREQ(FieldRowOf<&ShapeLayerSettings::LineWidth>().name, "LineWidth");
  EXPECT_STREQ(FieldRowOf<&ImageLayerSettings::ScaleH>().name, "ScaleH");

  const TextLayerSettings text = StartingSettings<TextLayerSettings>();
  EXPECT_EQ(text.FontName, "Arial");
  EXPECT_EQ(text.FontSize, 18);
  EXPECT_EQ(text.Opacity, 255);
  // 0x0000FF is red in the stored blue-green-red order.
  EXPECT_EQ(text.Color, 0x0000FF);
  EXPECT_TRUE(text.AlignLeft);
  EXPECT_FALSE(text.AlignCenter);
  EXPECT_EQ(text.ArcStartAngle, -179);
  const ShapeLayerSettings shape = StartingSettings<ShapeLayerSettings>();
  EXPECT_EQ(shape.LineColor, 0xFFFFFF);
  EXPECT_EQ(shape.LineWidth, 3);
  EXPECT_TRUE(shape.Points.empty());
}

} // namespace
} // namespace orv
