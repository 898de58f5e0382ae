#pragma once
#include <cstdint>

#include "CArray.h"
#include "CBuffer.h"

namespace zek {

// The dataflow engine behind one tree of layout areas. It holds 32-bit float
// variables named by 16-bit ids; each variable holds a permanent value or an
// expression, a postfix program over constants and other variables. A value
// change of more than 0.0001 re-evaluates at once, depth first, every variable
// whose program names the changed one (its referrers) and queues the owner of
// every changed variable on the update list.
//
// Besides the variables it keeps four pending lists of opaque objects (update,
// rearrange, recompact, redraw), each holding an object at most once; their
// consumers take a list away whole (take*List) and own it from then on.
//
// Owned by the root area of its tree, which creates it from the pool. Main
// (UI) thread only; no locking. Operations never fail: a refused registration
// answers -1 and a program that cannot be evaluated leaves its variable as it
// was.
class CExpressionSystem : public CCheckedObject {
public:
    // Program codes. Const and Var are followed by one operand code (a constant
    // index or a variable id, read as unsigned 16-bit); codes from 14 on are
    // skipped.
    enum ECode : unsigned short {
        Const = 0,   // push constants[k]
        Div = 1,     // a b -> a / b
        SafeDiv = 2, // a b c -> a / b when |b| > 0.0001, else c
        Half = 3,    // v -> v * 0.5
        Floor = 4,   // v -> floor(v)
        Max = 5,     // a b -> the larger
        MaxN = 6,    // v1 .. vN N -> the largest of N values (N = 0: 0)
        Min = 7,     // a b -> the smaller
        Clamp = 8,   // x lo hi -> min(max(x, lo), hi), the maximum applied last
        Sub = 9,     // a b -> a - b
        Mul = 10,    // a b -> a * b
        Add = 11,    // a b -> a + b
        Round = 12,  // v -> nearest integer, halves away from zero
        Var = 13,    // push the value of variable v
    };

    static constexpr int PageShift = 9;
    static constexpr int SlotsPerPage = 1 << PageShift;
    static constexpr int MaxPages = 128; // ids 0 to 65535
    static constexpr int MaxRecursionLevel = 200;
    static constexpr float ChangeThreshold = 0.0001f;

    using CObjectList = CArray<void*, 32>;

    // A zero that never changes: the value a refused registration points at.
    static float const NoValue;

    // A program under construction. The builders append codes; assignExpression
    // copies them. An expression that names a variable whose registration was
    // refused (id -1) is marked invalid and assigned as an empty program.
    class CExpression {
    public:
        CExpression() { codes.allocinit(CodeBuffer::InlineCount); }

        CExpression& code(unsigned short c) {
            append(&c, 1);
            return *this;
        }
        CExpression& var(int id);
        // Operand k from registerConstant.
        CExpression& constant(int k);
        // Appends every code of other in order (and its invalid mark).
        CExpression& addExpression(CExpression const& other);
        // Empties the program and drops the invalid mark.
        void clear() {
            count = 0;
            isInvalid = false;
        }

        int getCount() const { return count; }
        unsigned short const* getCodes() const { return codes.data; }
        bool getIsInvalid() const { return isInvalid; }

    private:
        using CodeBuffer = CBuffer<unsigned short, 24, CZekMemAllocator>;
        void append(unsigned short const* c, int n);

        int count = 0;
        CodeBuffer codes;
        bool isInvalid = false;
    };

    CExpressionSystem() = default;
    ~CExpressionSystem();
    CExpressionSystem(CExpressionSystem const&) = delete;
    CExpressionSystem& operator=(CExpressionSystem const&) = delete;

    // A new variable with value 0, no expression and no referrers; value receives
    // the address of its value, valid until the engine ends. Fresh ids come in
    // increasing order; a released id is the next one handed out. Past 65536
    // variables the call is refused with a log line: it answers -1 and points
    // value at a shared zero.
    int registerVariable(void* owner, float const*& value);
    // Ends the variable and frees its id. Every expression that names it is
    // emptied and set to 0 (without propagation) and its owner is queued for an
    // update. An id that is not registered is ignored.
    void unregisterVariable(unsigned short id);
    // Index of a constant equal to value within 0.0001, added when there is none.
    // Constants are never removed.
    int registerConstant(double value);

    // Makes expression the variable's definition, evaluates it and propagates.
    // An empty (or invalid) expression drops the old one and keeps the value.
    void assignExpression(int id, CExpression const& expression);
    // Drops the expression and stores value with propagation.
    void assignPermanentValue(int id, double value);
    // Drops the expression; the value stays and nothing propagates.
    void removeExpression(int id);
    // Detaches (remove) or attaches the variable as a referrer of every variable
    // its current program names.
    void processVariableReferrers(int id, bool remove);
    // Stores v unless it is within 0.0001 of the value, re-evaluates the
    // referrers and queues the owner. level is the propagation depth (0 for an
    // outside call); past 200 the change is cut with a log line.
    void setVariableValue(int id, float v, int level);
    // Runs the variable's program and stores its result at depth level + 1.
    void evaluateVariable(int id, int level);

    void updateObject(void* object) { queue(updateList, object); }
    void rearrangeObject(void* object) { queue(rearrangeList, object); }
    void recompactObject(void* object) { queue(recompactList, object); }
    void redrawObject(void* object) { queue(redrawList, object); }
    // Takes object out of all four pending lists.
    void removeObject(void* object);

    // Hand a pending list to its consumer (null when nothing was queued since
    // the last take); the next queueing call starts a new list.
    CObjectList* takeUpdateList() { return take(updateList); }
    CObjectList* takeRearrangeList() { return take(rearrangeList); }
    CObjectList* takeRecompactList() { return take(recompactList); }
    CObjectList* takeRedrawList() { return take(redrawList); }
    // The pending lists for inspection; null or possibly empty.
    CObjectList const* getUpdateList() const { return updateList; }
    CObjectList const* getRearrangeList() const { return rearrangeList; }
    CObjectList const* getRecompactList() const { return recompactList; }
    CObjectList const* getRedrawList() const { return redrawList; }

    // Variables registered now, and programs run since the engine began (the
    // work a change costs).
    int getVariableCount() const { return variableCount; }
    uint64_t getEvaluationCount() const { return evaluationCount; }

private:
    struct CVariable {
        static constexpr int Registered = -2; // nextFree of a slot in use

        CBuffer<unsigned short, 24, CZekMemAllocator> program;
        int programLength = 0;
        void* owner = nullptr;
        int nextFree = -1;
        float value = 0;
        int referrerCount = 0;
        CBuffer<unsigned short, 8, CZekMemAllocator> referrers;
    };
    struct CPage : CCheckedObject {
        CVariable slots[SlotsPerPage];
    };

    // The slot of a registered id, or null.
    CVariable* find(int id) const;
    CVariable& slot(int id) const { return pages[id >> PageShift]->slots[id & (SlotsPerPage - 1)]; }
    bool addPage();
    static void queue(CObjectList*& list, void* object);
    static CObjectList* take(CObjectList*& list) {
        CObjectList* l = list;
        list = nullptr;
        return l;
    }
    // Runs a program; false when it does not leave exactly one value.
    bool run(CVariable const& v, float& result);

    CArray<float, 32> constants;
    int freeHead = -1;
    CObjectList* rearrangeList = nullptr;
    CObjectList* recompactList = nullptr;
    CObjectList* redrawList = nullptr;
    // Grows to the longest program run, which bounds the values it can push.
    CBuffer<float, 256 * sizeof(float), CZekMemAllocator> stack;
    CObjectList* updateList = nullptr;
    int slotCapacity = 0;
    int pageCount = 0;
    CPage* pages[MaxPages] = {};
    int variableCount = 0;
    uint64_t evaluationCount = 0;
};

} // namespace zek
