#pragma once

#include <QString>
#include <tuple>
#include <type_traits>

#include "core/limits.h"
#include "layers/layer.h"

namespace orv {

// How a field follows the keys between two of them.
enum class Follow {
  Not,           // keys leave it as the settings have it
  Exact,         // v_i - delta, not rounded
  RoundedValue,  // round(v_i - delta)
  RoundedChange, // v_i - round(delta)
  Points,        // each 16.16 point: round((v_i - delta) * 65536)
  LastKeyOnly,   // taken from the last key once past it; left alone between keys
};

// How a field is written in a template.
enum class FieldType { Double, Int32, Int64, Byte, Bool, String, Colour, Rect, Points };

// The values a field may take, as its editor allows them and a template must keep to; a field
// with lo >= hi has no range of its own beyond its type's.
struct FieldRange {
  double lo = 0, hi = 0;
  constexpr bool Ranged() const { return lo < hi; }
};

// One row of a settings record's table: its template key, type and range, the value a new
// layer starts with, the narrower range its editor control offers where it offers less than a
// template may hold, and whether Draw writes it for the editors (never written to a template).
struct FieldRow {
  const char *name;
  FieldType type;
  FieldRange range{};
  double start = 0;           // numbers, booleans, colours
  const char *startText = ""; // strings
  FieldRange editor{};        // none: the editor offers range
  bool drawn = false;

  // What an editor control offers: never more than a template may hold.
  constexpr FieldRange EditorRange() const { return editor.Ranged() ? editor : range; }
};

template <auto Member, Follow F> struct Field {
  static constexpr auto member = Member;
  static constexpr Follow follow = F;
  FieldRow row;
};

template <auto Member, Follow F = Follow::Not>
constexpr Field<Member, F> Row(const char *name, FieldType type, FieldRange range = {},
                               double start = 0, FieldRange editor = {}) {
  return {{name, type, range, start, "", editor}};
}
template <auto Member>
constexpr Field<Member, Follow::Not> TextRow(const char *name, const char *start) {
  return {{name, FieldType::String, {}, 0, start}};
}
template <auto Member>
constexpr Field<Member, Follow::Not> DrawnRow(const char *name, FieldType type) {
  return {{name, type, {}, 0, "", {}, true}};
}

// The table of each settings record: every field, once. The template reader and writer, the
// key evaluator, the starting values of a new layer and the editors' ranges all read it, so a
// new field is one row here.
template <typename Record> struct SettingsTable;

template <> struct SettingsTable<TextLayerSettings> {
  using R = TextLayerSettings;
  using T = FieldType;
  static constexpr auto Rows = std::make_tuple(
      Row<&R::PosX, Follow::Exact>("PosX", T::Double, {}, 10, {-1000, 1000}),
      Row<&R::PosY, Follow::Exact>("PosY", T::Double, {}, 30, {-1000, 1000}),
      DrawnRow<&R::Bounds>("Bounds", T::Rect), Row<&R::AutoSize>("AutoSize", T::Bool),
      Row<&R::RelFontSize>("RelFontSize", T::Double, {0, 10}),
      Row<&R::RelLineGap>("RelLineGap", T::Double, {-10, 10}),
      DrawnRow<&R::BlockWidth>("BlockWidth", T::Int32),
      DrawnRow<&R::BlockHeight>("BlockHeight", T::Int32),
      DrawnRow<&R::LineHeight>("LineHeight", T::Int32),
      Row<&R::Opacity, Follow::RoundedChange>("Opacity", T::Byte, {}, 255),
      Row<&R::Color>("Color", T::Colour, {}, 0x0000FF), // red
      Row<&R::Rotation, Follow::RoundedValue>("Rotation", T::Int64),
      Row<&R::RotationDial, Follow::LastKeyOnly>("RotationDial", T::Int32),
      Row<&R::Tiled>("Tiled", T::Bool), Row<&R::TileGap>("TileGap", T::Int32, {0, 100}),
      Row<&R::Scrolling>("Scrolling", T::Bool),
      Row<&R::ScrollDirection>("ScrollDirection", T::Int32, {0, 1}),
      Row<&R::ScrollBoxSize>("ScrollBoxSize", T::Double, {0, 100000}, 200, {1, 10000}),
      Row<&R::ScrollMsPerPixel>("ScrollMsPerPixel", T::Double, {0, 1000000}, 50, {1, 100}),
      Row<&R::ScrollRepeat>("ScrollRepeat", T::Bool), Row<&R::FadeIn>("FadeIn", T::Bool),
      Row<&R::FadeOut>("FadeOut", T::Bool), Row<&R::Bold>("Bold", T::Bool),
      Row<&R::Italic>("Italic", T::Bool), TextRow<&R::FontName>("FontName", "Arial"),
      Row<&R::FontSize>("FontSize", T::Int32, {1, 10000}, 18),
      Row<&R::LineGap>("LineGap", T::Int32, {-10000, 10000}, 10),
      Row<&R::CharSpacing>("CharSpacing", T::Int32, {-10000, 10000}, 0, {0, 10000}),
      Row<&R::AlignLeft>("AlignLeft", T::Bool, {}, 1), Row<&R::AlignCenter>("AlignCenter", T::Bool),
      Row<&R::AlignRight>("AlignRight", T::Bool),
      Row<&R::ScaleX>("ScaleX", T::Int32, {1, 500}, 100),
      Row<&R::ScaleY>("ScaleY", T::Int32, {1, 500}, 100), Row<&R::Shadow>("Shadow", T::Bool),
      Row<&R::ShadowColor>("ShadowColor", T::Colour),
      Row<&R::ShadowOffset>("ShadowOffset", T::Int32, {-10000, 10000}, 2),
      Row<&R::Stroke>("Stroke", T::Bool),
      Row<&R::StrokeWidth>("StrokeWidth", T::Int32, {0, 10000}, 1, {1, 10000}),
      Row<&R::StrokeFill>("StrokeFill", T::Bool),
      Row<&R::StrokeFillColor>("StrokeFillColor", T::Colour, {}, 0x00FFFF), // yellow
      Row<&R::ArcText>("ArcText", T::Bool),
      Row<&R::ArcRadiusX>("ArcRadiusX", T::Int32, {1, 10000}, 100),
      Row<&R::ArcRadiusY>("ArcRadiusY", T::Int32, {1, 10000}, 100),
      Row<&R::ArcEndAngle>("ArcEndAngle", T::Int32, {-179, 539}, 180),
      Row<&R::ArcStartAngle>("ArcStartAngle", T::Int32, {-179, 539}, -179),
      Row<&R::KeyTime>("KeyTime", T::Int64), Row<&R::CurrentKey>("CurrentKey", T::Int32));
};

template <> struct SettingsTable<ImageLayerSettings> {
  using R = ImageLayerSettings;
  using T = FieldType;
  static constexpr auto Rows = std::make_tuple(
      Row<&R::PosX, Follow::Exact>("PosX", T::Double, {}, 40, {-1000, 1000}),
      Row<&R::PosY, Follow::Exact>("PosY", T::Double, {}, 40, {-1000, 1000}),
      Row<&R::ScaleW, Follow::RoundedValue>("ScaleW", T::Int32, {0, 200}, 100),
      Row<&R::ScaleH, Follow::RoundedValue>("ScaleH", T::Int32, {0, 200}, 100),
      DrawnRow<&R::Bounds>("Bounds", T::Rect),
      Row<&R::Opacity, Follow::RoundedChange>("Opacity", T::Int32, {0, 255}, 255),
      Row<&R::Rotation, Follow::RoundedValue>("Rotation", T::Int64),
      Row<&R::RotationDial, Follow::LastKeyOnly>("RotationDial", T::Int32, {0, 360}),
      Row<&R::BlendMode>("BlendMode", T::Int32, {0, 8}), Row<&R::Tiled>("Tiled", T::Bool),
      Row<&R::TileGap>("TileGap", T::Int32, {0, 100}), Row<&R::AutoSize>("AutoSize", T::Bool),
      Row<&R::RelWidth>("RelWidth", T::Double, {0, 10}),
      DrawnRow<&R::DrawnWidth>("DrawnWidth", T::Int32),
      DrawnRow<&R::DrawnHeight>("DrawnHeight", T::Int32), Row<&R::KeyTime>("KeyTime", T::Int64),
      Row<&R::CurrentKey>("CurrentKey", T::Int32));
};

template <> struct SettingsTable<ShapeLayerSettings> {
  using R = ShapeLayerSettings;
  using T = FieldType;
  static constexpr auto Rows = std::make_tuple(
      Row<&R::PosX, Follow::LastKeyOnly>("PosX", T::Double, {}, 50, {-1000, 1000}),
      Row<&R::PosY, Follow::LastKeyOnly>("PosY", T::Double, {}, 50, {-1000, 1000}),
      Row<&R::Opacity, Follow::RoundedChange>("Opacity", T::Byte, {}, 255),
      Row<&R::Rotation, Follow::RoundedChange>("Rotation", T::Int64),
      Row<&R::AppliedRotation>("AppliedRotation", T::Int64),
      Row<&R::RotationDial, Follow::LastKeyOnly>("RotationDial", T::Int32, {0, 360}),
      Row<&R::LineWidth>("LineWidth", T::Int32, {0, kMaxShapeLineWidth}, 3,
                         {1, kMaxShapeLineWidth}),
      Row<&R::Points, Follow::Points>("Points", T::Points),
      Row<&R::LineColor>("LineColor", T::Colour, {}, 0xFFFFFF), // white
      Row<&R::FillColor>("FillColor", T::Colour), Row<&R::Arrow>("Arrow", T::Bool),
      Row<&R::ArrowSize>("ArrowSize", T::Int32, {0, 1000}, 10, {1, 1000}),
      Row<&R::Closed>("Closed", T::Bool), Row<&R::Filled>("Filled", T::Bool),
      Row<&R::Tiled>("Tiled", T::Bool), Row<&R::KeyTime>("KeyTime", T::Int64),
      Row<&R::CurrentKey>("CurrentKey", T::Int32));
};

// Calls fn with every row of Record's table, in table order.
template <typename Record, typename Fn> constexpr void ForEachField(Fn &&fn) {
  std::apply([&](const auto &...field) { (fn(field), ...); }, SettingsTable<Record>::Rows);
}

template <auto Member> struct MemberOwner;
template <typename Record, typename Value, Value Record::*Member> struct MemberOwner<Member> {
  using Type = Record;
};

// The row of one field, found by its member: FieldRowOf<&TextLayerSettings::FontSize>().
template <auto Member> constexpr FieldRow FieldRowOf() {
  using Record = typename MemberOwner<Member>::Type;
  FieldRow found{"", FieldType::Int32};
  ForEachField<Record>([&](const auto &field) {
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(field.member)>, decltype(Member)>)
      if (field.member == Member) found = field.row;
  });
  return found;
}

// A record with the values a new layer starts with.
template <typename Record> Record StartingSettings() {
  Record r;
  ForEachField<Record>([&](const auto &field) {
    auto &value = r.*(field.member);
    using V = std::remove_reference_t<decltype(value)>;
    if constexpr (std::is_same_v<V, QString>)
      value = QString::fromUtf8(field.row.startText);
    else if constexpr (std::is_arithmetic_v<V>)
      value = static_cast<V>(field.row.start);
  });
  return r;
}

} // namespace orv
