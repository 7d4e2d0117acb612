// The classes and interfaces that the Portico tests and benchmarks serve: the sample objects
// and the test fixture, as the request texts name them.
#pragma once

namespace quenby::test {

inline constexpr char kCalculator[] = "{8F5C33CB-7935-411D-8B70-B104DDD372AF}";
inline constexpr char kICalculator[] = "{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";
inline constexpr char kIStatistics[] = "{75090FC3-1C7A-463C-A4C2-A59C7865E9B2}";
inline constexpr char kGreeter[] = "{81EB189A-E5D1-40F2-BE24-207562E0B37B}";
inline constexpr char kIGreeter[] = "{0F8966DB-783C-4A99-AFC5-4680E4B782EB}";
inline constexpr char kShapes[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03}";
inline constexpr char kIShapes[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}";
inline constexpr char kCounted[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A07}";
inline constexpr char kICountedDual[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A04}";
inline constexpr char kICountedPlain[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A05}";
inline constexpr char kICountedLeaf[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A06}";

}  // namespace quenby::test
