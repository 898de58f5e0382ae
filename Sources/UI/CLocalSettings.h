#pragma once

namespace zek {

// The user's settings kept per machine and product in the local application-data
// store. Only the interface scale is read here; the resources' shared attribute
// "ui-scale" writes it. No data of its own; any thread (the store locks).
class CLocalSettings {
public:
    // The stored interface scale (1.0 = 100 %); 1.0 when there is none, when it
    // is no number, and when it is not a positive finite number.
    double getScale() const;
};

extern CLocalSettings LocalSettings;

} // namespace zek
