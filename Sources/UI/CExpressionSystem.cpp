/*
 * Keeps float variables in pages of slots and recomputes dependent ones as soon as a value
 * changes. Assigning an expression copies its codes, lists the variable as a referrer of those it
 * names, then evaluates it. A result that differs enough is stored, and the store evaluates the
 * referrers in turn, so evaluation and storing call each other down the dependency graph. Referrer
 * lists are derived from the programs, so a program must be detached before it is replaced or
 * emptied. Owners of changed variables gather in a pending list until a consumer takes it.
 */
#include "CExpressionSystem.h"

#include <cmath>

#include "CConsole.h"

namespace zek {

namespace {

// Gives back a pool block, leaving the buffer without storage.
template <class Buffer> void releaseStorage(Buffer& buffer) {
    buffer.freeData();
    buffer.data = nullptr;
    buffer.capacity = 0;
}

bool differs(float a, float b) {
    // Written as a negated <= so that NaN, which fails every comparison, counts as a change.
    return !(std::fabs(a - b) <= CExpressionSystem::ChangeThreshold);
}

} // namespace

float const CExpressionSystem::NoValue = 0.0f;

// --- CExpression ---

void CExpressionSystem::CExpression::append(unsigned short const* c, int n) {
    codes.updateCapacity(count + n);
    for (int i = 0; i < n; ++i)
        codes.data[count + i] = c[i];
    count += n;
}

CExpressionSystem::CExpression& CExpressionSystem::CExpression::var(int id) {
    // The cast below turns -1 into 65535, which is a legal id, so only this mark keeps the program
    // from reading an unrelated variable.
    if (id < 0) isInvalid = true;
    unsigned short const c[2] = {Var, (unsigned short)id};
    append(c, 2);
    return *this;
}

CExpressionSystem::CExpression& CExpressionSystem::CExpression::constant(int k) {
    unsigned short const c[2] = {Const, (unsigned short)k};
    append(c, 2);
    return *this;
}

CExpressionSystem::CExpression& CExpressionSystem::CExpression::addExpression(CExpression const& other) {
    // Appending to itself would read from the same buffer that append may grow, so the codes come
    // from a copy.
    if (&other == this) {
        CExpression copy(other);
        return addExpression(copy);
    }
    append(other.codes.data, other.count);
    isInvalid = isInvalid || other.isInvalid;
    return *this;
}

// --- Variables ---

CExpressionSystem::~CExpressionSystem() {
    // Lists that were not taken still belong to the engine; the objects they point at do not and
    // are left alone.
    for (int p = pageCount - 1; p >= 0; --p)
        delete pages[p];
    delete updateList;
    delete redrawList;
    delete recompactList;
    delete rearrangeList;
}

CExpressionSystem::CVariable* CExpressionSystem::find(int id) const {
    if (id < 0 || id >= slotCapacity) return nullptr;
    CVariable& v = slot(id);
    // A free slot holds the next free id or -1 in nextFree, so neither can be mistaken for the -2
    // of a registered one.
    return v.nextFree == CVariable::Registered ? &v : nullptr;
}

// Called only with an empty free list, so setting freeHead loses no slots. The second page starts
// at id 512 and links 513 to 1023, the last slot ending the chain with -1. Existing pages do not
// move, which keeps handed-out value addresses valid.
bool CExpressionSystem::addPage() {
    if (pageCount == MaxPages) return false;
    CPage* page = new CPage;
    pages[pageCount++] = page;
    slotCapacity = pageCount * SlotsPerPage;
    const int first = (pageCount - 1) * SlotsPerPage;
    for (int i = 0; i < SlotsPerPage; ++i)
        page->slots[i].nextFree = i + 1 < SlotsPerPage ? first + i + 1 : -1;
    freeHead = first;
    return true;
}

int CExpressionSystem::registerVariable(void* owner, float const*& value) {
    if (freeHead == -1 && !addPage()) {
        CConsole::writeToLogFormat("Too many layout variables (limit %i)", MaxPages * SlotsPerPage);
        value = &NoValue;
        return -1;
    }
    const int id = freeHead;
    CVariable& v = slot(id);
    freeHead = v.nextFree;
    v.nextFree = CVariable::Registered;
    v.programLength = 0;
    v.program.allocinit(v.program.InlineCount);
    v.referrerCount = 0;
    v.referrers.allocinit(v.referrers.InlineCount);
    v.owner = owner;
    v.value = 0;
    ++variableCount;
    value = &v.value;
    return id;
}

void CExpressionSystem::unregisterVariable(unsigned short id) {
    CVariable* v = find(id);
    if (!v) return;
    // Each referrer loses its expression and its value, quietly: the variables its program named
    // keep it listed, and an empty program evaluates to nothing.
    for (int i = 0; i < v->referrerCount; ++i) {
        const unsigned short r = v->referrers[i];
        if (r >= slotCapacity) continue;
        slot(r).programLength = 0;
        slot(r).value = 0;
    }
    v->referrerCount = 0;
    // Must run while the program is still intact, since its codes tell which referrer lists
    // contain this id.
    processVariableReferrers(id, true);
    v->programLength = 0;
    releaseStorage(v->program);
    releaseStorage(v->referrers);
    v->value = 0;
    v->owner = nullptr;
    v->nextFree = freeHead;
    freeHead = id;
    --variableCount;
}

int CExpressionSystem::registerConstant(double value) {
    const float f = (float)value;
    // The first constant close enough wins: after 0.5, registering 0.50005 returns the index of
    // 0.5.
    for (int i = 0; i < constants.count; ++i)
        if (std::fabs(constants[i] - f) <= ChangeThreshold) return i;
    constants.add(f);
    return constants.count - 1;
}

void CExpressionSystem::processVariableReferrers(int id, bool remove) {
    CVariable* v = find(id);
    if (!v) return;
    unsigned short const* codes = v->program.data;
    for (int i = 0; i < v->programLength; ++i) {
        // The operand is stepped over, as a constant index of 13 would otherwise be read as Var.
        if (codes[i] == Const) {
            ++i;
            continue;
        }
        if (codes[i] != Var || i + 1 >= v->programLength) continue;
        CVariable* target = find(codes[++i]);
        if (!target) continue;
        auto& refs = target->referrers;
        int at = 0;
        while (at < target->referrerCount && refs[at] != id)
            ++at;
        if (remove) {
            // A variable named twice in a program is listed once, so the second removal finds
            // nothing.
            if (at == target->referrerCount) continue;
            for (int k = at + 1; k < target->referrerCount; ++k)
                refs[k - 1] = refs[k];
            --target->referrerCount;
        } else if (at == target->referrerCount) {
            if (target->referrerCount == refs.capacity) refs.increaseCapacity(refs.capacity + 2);
            refs[target->referrerCount++] = (unsigned short)id;
        }
    }
}

void CExpressionSystem::assignExpression(int id, CExpression const& expression) {
    CVariable* v = find(id);
    if (!v) return;
    processVariableReferrers(id, true);
    const int n = expression.getIsInvalid() ? 0 : expression.getCount();
    if (n > v->program.capacity) v->program.increaseCapacity(n);
    for (int i = 0; i < n; ++i)
        v->program.data[i] = expression.getCodes()[i];
    v->programLength = n;
    processVariableReferrers(id, false);
    evaluateVariable(id, 0);
}

void CExpressionSystem::assignPermanentValue(int id, double value) {
    if (!find(id)) return;
    // Without this, a later change of a variable the old expression names would overwrite the
    // permanent value.
    removeExpression(id);
    setVariableValue(id, (float)value, 0);
}

void CExpressionSystem::removeExpression(int id) {
    CVariable* v = find(id);
    if (!v) return;
    processVariableReferrers(id, true);
    v->programLength = 0;
}

// --- Evaluation ---

bool CExpressionSystem::run(CVariable const& v, float& result) {
    const int n = v.programLength;
    // A program pushes at most one value per code.
    if (stack.capacity < n) stack.updateCapacity(n);
    // One stack serves all variables because a run finishes before its result is propagated, so
    // runs never nest.
    float* s = stack.data;
    int top = 0; // values on the stack
    unsigned short const* codes = v.program.data;
    for (int i = 0; i < n; ++i) {
        const unsigned short c = codes[i];
        if (c == Const || c == Var) {
            if (++i >= n) return false;
            if (c == Const) {
                if (codes[i] >= constants.count) return false;
                s[top++] = constants[codes[i]];
            } else {
                // Only the range is checked; a slot that is not registered holds 0 and pushes
                // that.
                if (codes[i] >= slotCapacity) return false;
                s[top++] = slot(codes[i]).value;
            }
            continue;
        }
        if (c > Var) continue;
        static constexpr unsigned char Pops[] = {0, 2, 3, 1, 1, 2, 1, 2, 3, 2, 2, 2, 1};
        if (top < Pops[c]) return false;
        // Operands start at a[0] and the result replaces it: for 6 3 Div, a[0] becomes 2 and top
        // falls from 2 to 1.
        float* a = s + top - Pops[c];
        switch (c) {
        case Div: a[0] = a[0] / a[1]; break;
        case SafeDiv: a[0] = std::fabs(a[1]) > ChangeThreshold ? a[0] / a[1] : a[2]; break;
        case Half: a[0] *= 0.5f; break;
        case Floor: a[0] = std::floor(a[0]); break;
        case Max: a[0] = a[0] > a[1] ? a[0] : a[1]; break;
        case MaxN: {
            const float count = std::round(a[0]);
            // The negated test also rejects a NaN count; the upper bound keeps the scan within the
            // values below the count.
            if (!(count >= 0) || count > float(top - 1)) return false;
            if (count == 0) {
                a[0] = 0;
                continue;
            }
            const int k = (int)count;
            float m = -1e20f;
            for (float const* p = a - k; p < a; ++p)
                if (*p > m) m = *p;
            // For 4 9 2 3 MaxN, k is 3 and top falls from 4 to 1, so 9 lands in s[0].
            top -= k;
            s[top - 1] = m;
            continue;
        }
        case Min: a[0] = a[0] < a[1] ? a[0] : a[1]; break;
        case Clamp: {
            // With x 5, lo 8 and hi 6, m is 8 and the result is 6: the upper limit wins when the
            // limits cross.
            const float m = a[1] > a[0] ? a[1] : a[0];
            a[0] = a[2] < m ? a[2] : m;
            break;
        }
        case Sub: a[0] = a[0] - a[1]; break;
        case Mul: a[0] = a[0] * a[1]; break;
        case Add: a[0] = a[0] + a[1]; break;
        case Round: a[0] = std::round(a[0]); break;
        }
        top -= Pops[c] - 1;
    }
    if (top != 1) return false;
    result = s[0];
    return true;
}

void CExpressionSystem::evaluateVariable(int id, int level) {
    CVariable* v = find(id);
    if (!v || v->programLength < 1) return;
    ++evaluationCount;
    float result;
    // A failed run stores nothing, so the old value stays and no referrer is evaluated.
    if (run(*v, result)) setVariableValue(id, result, level + 1);
}

void CExpressionSystem::setVariableValue(int id, float value, int level) {
    CVariable* v = find(id);
    // The comparison is with the stored value, so small steps add up: from 0, 0.00006 is ignored,
    // but 0.00012 is then stored.
    if (!v || !differs(v->value, value)) return;
    // This ends circular definitions. A variable at 0 that is assigned itself plus 1 is stored at
    // levels 1 to 200, reaches 200, and is cut at level 201.
    if (level > MaxRecursionLevel) {
        CConsole::writeToLogFormat("Too many recursions (level %i)", level);
        return;
    }
    // Stored before the referrers run, because their programs read it from the slot.
    v->value = value;
    for (int i = 0; i < v->referrerCount; ++i)
        evaluateVariable(v->referrers[i], level);
    updateObject(v->owner);
}

// --- Pending lists ---

void CExpressionSystem::queue(CObjectList*& list, void* object) {
    if (!object) return; // a variable without owner tells nobody
    if (!list) list = new CObjectList;
    list->addUnique(object);
}

// Lists already taken are not reached, and variables keep their owner pointer, so a later change
// of one queues the object again.
void CExpressionSystem::removeObject(void* object) {
    for (CObjectList* list : {updateList, rearrangeList, recompactList, redrawList})
        if (list) list->remove(object);
}

} // namespace zek
