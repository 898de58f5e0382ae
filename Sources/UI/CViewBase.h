#pragma once
#include "CViewBaseCtlEvents.h"

namespace zek {

// The concrete base of CView; adds nothing to the layers below.
class CViewBase : public CViewBaseCtlEvents {
public:
    CViewBase() = default;
};

} // namespace zek
