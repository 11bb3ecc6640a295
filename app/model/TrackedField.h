#pragma once

#include <utility>

namespace quarnel
{

/// Stores `value` in `field` and tells whether it differed: the equality rule of most of the model's tracked
/// fields, which notify only when an assignment changed them.
template <typename T>
bool assignChanged(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace quarnel
