// The URL opener hands one escaped http(s) address to the desktop's opener,
// without a shell.
#include "CURLOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UI/WindowLifecycleTestSupport.h"
#include "ZekTestEnv.h"

namespace zek::test::url_opener_test {
namespace {

TEST(CURLOpener, AddressesAreEscapedAndOnlyWebSchemesPass) {
    struct Case {
        CString url;
        bool isOpened;
        char const* encoded;
    };
    const Case cases[] = {
        {CString("https://example.com/a b?x=1&y=2"), true, "https://example.com/a%20b?x=1&y=2"},
        {CString(L"http://example.com/caf\u00e9/\u263a"), true, "http://example.com/caf%C3%A9/%E2%98%BA"},
        {CString("HTTP://example.com/\"q\"<>\\^`{|}"), true, "HTTP://example.com/%22q%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {CString("https://x/\t\n"), true, "https://x/%09%0A"},
        {CString("https://x/100%25"), true, "https://x/100%25"},
        {CString("file:///etc/passwd"), false, ""},
        {CString("mailto:someone@example.com"), false, ""},
        {CString("javascript:alert(1)"), false, ""},
        {CString("https://"), false, ""},
        {CString(" https://x"), false, ""},
        {CString(""), false, ""},
    };
    for (Case const& c : cases) {
        CString encoded;
        EXPECT_EQ(CURLOpener::encodeAddress(c.url, encoded), c.isOpened) << str(c.url);
        // For a refused address only the result counts; what encoded holds then is not checked.
        if (c.isOpened) {
            EXPECT_EQ(str(encoded), c.encoded);
        }
    }
}

// A fake "xdg-open" first on PATH that adds a line of its argument count and
// first argument ("2|x") to the file out.
class URLOpenerTest : public WindowLifecycleTest {
protected:
    void SetUp() override {
        WindowLifecycleTest::SetUp();
        const std::string script = temp / "xdg-open";
        {
            // The block closes the file before the script is run: its text is written out by then,
            // and Linux refuses to execute a file that is still open for writing.
            std::ofstream file(script);
            file << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$ZEK_TEST_OUT\"\n";
        }
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        opener = root->findObject("ui.url-opener");
        ASSERT_NE(opener, nullptr);
    }

    // Waits for the opener's lines; what it wrote, a line a call.
    std::vector<std::string> awaitCalls() const {
        std::string text;
        // The fake opener runs on its own time, so its file is polled every 10 ms for about 30
        // seconds. A final newline marks a complete line; half a line is read again. When time
        // runs out, the text so far is returned and the caller's comparison fails.
        for (int i = 0; i < 3000 && (text.empty() || text.back() != '\n'); ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Opened anew each time, as the file does not exist before the first call; the text is
            // then empty.
            std::ifstream in(out);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Declared first because the members below are initialised from its path, in the order they
    // stand here.
    TempFolder temp;
    const std::string out = temp / "arguments";
    ScopedEnv path{"PATH", temp.path() + ":/usr/bin:/bin"};
    ScopedEnv target{"ZEK_TEST_OUT", out};
    CObject* opener = nullptr;
};

TEST_F(URLOpenerTest, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
    // A file that would come into being only if a shell ran the "$(touch ...)" in the address.
    const std::string pwned = temp / "pwned";
    CString url(L"https://example.com/s?q=a;b&c=$(touch ");
    url += CString(pwned.c_str());
    url += CString(L")&d='x'\"y\"&e=\u00fc");
    ASSERT_EQ(opener->setAttribute(names::AttrURL, url, true), 0);
    ASSERT_EQ(errorLines(opener->runEvent(names::EventOpenURL)), "");

    // The leading 1 is the argument count: ";", "&" and "$(" did not split the address. Just the
    // space, the double quotes and the u-umlaut are escaped, the last as its two UTF-8 bytes.
    EXPECT_EQ(awaitCalls(), std::vector<std::string>{"1|https://example.com/s?q=a;b&c=$(touch%20" + pwned +
                                                     ")&d='x'%22y%22&e=%C3%BC"});
    EXPECT_FALSE(std::ifstream(pwned).good());
}

// The refused address, then one that is opened: the opener hears of the second alone.
TEST_F(URLOpenerTest, ARefusedAddressStartsNothing) {
    for (char const* url : {"file:///etc/passwd", "https://example.com/"}) {
        ASSERT_EQ(opener->setAttribute(names::AttrURL, CString(url), true), 0);
        // A refused address is no error for the caller: the event succeeds both times.
        EXPECT_EQ(errorLines(opener->runEvent(names::EventOpenURL)), "");
    }
    EXPECT_EQ(awaitCalls(), std::vector<std::string>{"1|https://example.com/"});
}

} // namespace
} // namespace zek::test::url_opener_test
