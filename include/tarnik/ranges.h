// Range sets: sets of unsigned integers kept as ordered disjoint ranges.
// (Placeholder: being filled in.)
#pragma once
namespace tarnik {
template <class T> class RangeSetBase {};
template <class T> class RangeSet : public RangeSetBase<T> {};
}  // namespace tarnik
