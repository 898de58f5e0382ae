#pragma once
#include "CMap.h"
#include "CObject.h"

namespace zek {

// The tree object "ui:color-swatch": maps colour indices to colour names, so that
// controls drawing many alike items (curve-editor layers, spectrum bands) resolve
// an item's index to a name and look the name up in their view's palette. Entries
// are the children whose "is-color" is true, each mapping its "index" to its
// "color"; a later child wins an index. The map is built once, when the children
// are initialised. Tree thread.
class CColorSwatch : public CObject {
public:
    static CObject* create();

    // The object model's stage, then the map from the children.
    long initChilds() override;
    // The colour name of the index; empty when it has none.
    CString const& getColor(int index) const;

private:
    CMap<int, CString> colors_;
};

} // namespace zek
