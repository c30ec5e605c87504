// The caller's password lives in memory only: every copy the add-on makes is wiped before its memory
// goes back to the heap. The test binary's own allocator looks into every block given back.
#include "AppFixture.h"

#include "app/Session.h"
#include "app/UMain.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" void __stdcall show_katlex(const char*, const char*, const char*, const char*);

namespace {

std::atomic<const char*> watchedText{nullptr};
std::atomic<int> blocksFreedWithIt{0};

void lookInto(const void* block, std::size_t size)
{
    const char* text = watchedText.load();
    if (!text || !block)
        return;
    const std::size_t length = std::strlen(text);
    const char* bytes = static_cast<const char*>(block);
    for (std::size_t i = 0; i + length <= size; ++i)
        if (std::memcmp(bytes + i, text, length) == 0) {
            ++blocksFreedWithIt;
            return;
        }
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t size) noexcept
{
    lookInto(block, size);
    std::free(block);
}

namespace pond::test {
namespace {

void CALLBACK closeMainWindowOnce(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (app::Main1 && IsWindowVisible(app::Main1->hwnd())) {
        KillTimer(nullptr, timer);
        PostMessageA(app::Main1->hwnd(), WM_CLOSE, 0, 0);
    }
}

// Long enough that no copy of it fits inside a string object: each copy is a heap block.
const char* const kPassword = "a-Passw0rd-long-enough-for-the-heap";

TEST_F(AppTest, NoCopyOfThePasswordIsGivenBackToTheHeapUnwiped)
{
    host.layDown();
    watchedText = kPassword;
    blocksFreedWithIt = 0;
    SetTimer(nullptr, 0, 100, &closeMainWindowOnce);
    show_katlex(nullptr, host.companyDir.c_str(), "MARIA", kPassword);
    app::session().setPassword("a second password, replacing the first one");
    EXPECT_EQ(blocksFreedWithIt.load(), 0);

    // When the library is unloaded the session's copy is wiped where it lies.
    const char* bytes = app::session().tspassword().data();
    const std::size_t length = app::session().tspassword().size();
    app::session().clear();
    EXPECT_EQ(std::string(bytes, length), std::string(length, '\0'));
    watchedText = nullptr;
}

} // namespace
} // namespace pond::test
