/*
 * Makes the processing modules known to the class registry, so that they can be created by tag.
 * The filter generator classes are registered first, and an error there stops the run before any
 * module tag is added. A static row table then pairs each tag with its factory and its handler
 * registrar.
 */
#include "Processes/AudioModules.h"

#include <iterator>

#include "AudioModuleNames.h"
#include "AudioProcessNames.h"
#include "CErrorCode.h"
#include "CObject.h"
#include "CObjectHandlers.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Processes/CModBypass.h"
#include "Processes/CModFilterFIR.h"
#include "Processes/CModGain.h"
#include "Processes/CModMSCoder.h"
#include "Processes/CModNode.h"
#include "Processes/CModOutput.h"
#include "Processes/CModRouter.h"

namespace zek {

long registerAudioModuleClasses() {
    if (long err = registerAudioFilterGenClasses())
        return ZEK_PASS_ERROR(err, "Audio/Processes/AudioModules");
    struct Row {
        char const* tag;
        CObject* (*create)();
        void (*registrar)(CObjectHandlers&);
    };
    static const Row rows[] = {
        {names::TagModBypass, &CModBypass_create, &CModBypass_registerHandlers},
        {names::TagModFilterFIR, &CModFilterFIR_create, &CModFilterFIR_registerHandlers},
        {names::TagModGain, &CModGain_create, &CModGain_registerHandlers},
        {names::TagModMSCoder, &CModMSCoder_create, &CModMSCoder_registerHandlers},
        {names::TagModNode, &CModNode_create, &CModNode_registerHandlers},
        {names::TagModOutput, &CModOutput_create, &CModOutput_registerHandlers},
        {names::TagModRouter, &CModRouter_create, &CModRouter_registerHandlers},
    };
    // Tables live as long as the class registry.
    static CObjectHandlers tables[std::size(rows)];
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // A tag already in the registry is skipped, so a repeated call changes nothing, and a call
        // after a failure carries on with the tags still absent.
        if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
        // The table is filled before its address is handed to the registry along with the factory.
        rows[i].registrar(tables[i]);
        if (long err = CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]))
            return ZEK_PASS_ERROR(err, "Audio/Processes/AudioModules");
    }
    return 0;
}

} // namespace zek
