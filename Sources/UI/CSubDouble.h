#pragma once

namespace zek {

// One parameter element value: the main component and up to three more, for
// elements of 2 to 4 components. A plain value; unused components are 0.
struct CSubDouble {
    static constexpr int Size = 4;

    CSubDouble() = default;
    CSubDouble(double main) : v{main, 0.0, 0.0, 0.0} {}

    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
    operator double() const { return v[0]; }

    double v[Size] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace zek
