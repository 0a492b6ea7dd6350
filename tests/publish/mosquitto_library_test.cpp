// libmosquitto opened at run time: the real library gives every function the
// publisher calls; a missing file or a library without them is refused with
// the reason.
#include "mosquitto_library.h"

#include <gtest/gtest.h>

using namespace kv512;

TEST(MosquittoLibrary, TheInstalledLibraryGivesEveryFunction)
{
    std::string error;
    const TMosquittoLibrary* library = OpenMosquittoLibrary(error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(OpenMosquittoLibrary(error), library) << "opened once";
    // The same words as the library linked the usual way: the right functions.
    EXPECT_STREQ(library->Strerror(MOSQ_ERR_NO_CONN), mosquitto_strerror(MOSQ_ERR_NO_CONN));
    EXPECT_STREQ(library->ConnackString(5), mosquitto_connack_string(5));
    mosquitto* client = library->New(nullptr, true, nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(library->ThreadedSet(client, true), MOSQ_ERR_SUCCESS);
    library->Destroy(client);
}

TEST(MosquittoLibrary, WhatCannotBeUsedIsRefusedWithItsReason)
{
    struct TCase {
        const char* File;
        const char* Said;
    };
    const TCase cases[] = {
        {"libmosquitto-not-there.so.1", "libmosquitto-not-there.so.1"},
        {"libm.so.6", "no function mosquitto_lib_init in libm.so.6"},
    };
    for (const TCase& c : cases) {
        TMosquittoLibrary library{};
        std::string error;
        EXPECT_FALSE(LoadMosquittoLibrary(c.File, library, error)) << c.File;
        EXPECT_NE(error.find(c.Said), std::string::npos) << c.File << ": " << error;
    }
}
