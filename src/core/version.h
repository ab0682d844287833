#pragma once

namespace orv {

inline constexpr const char *kAppTitle = "Orvanel";
inline constexpr const char *kVersion = "5.1";
// Name of the single-instance channel; also what a second start looks for.
inline constexpr const char *kInstanceName = "Orvanel_Software";

} // namespace orv
