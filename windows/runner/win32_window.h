#pragma once

#include <windows.h>

#include <string>

namespace vexa::host {

// A top-level window of the host, created at a position and size in logical
// pixels scaled to its monitor's DPI, with a content window filling its
// client area and a title bar that follows the user's light or dark theme.
// Main thread only.
class Win32Window
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, then runs OnCreate; false when either fails.
    bool Open(const std::wstring &title, const Point &origin, const Size &size);
    // Shows the window; the result of ShowWindow.
    bool Reveal();
    // Runs OnTeardown and destroys the native window; the window class goes
    // with the last window object.
    void Close();
    // Makes the child window the content: parented here, covering the client
    // area, with the keyboard focus.
    void EmbedContent(HWND content);

    HWND Handle() const { return m_handle; }
    RECT ClientArea() const;
    // When set, destroying the window ends the message loop.
    void SetExitOnDestroy(bool exitOnDestroy) { m_exitOnDestroy = exitOnDestroy; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreate();
    virtual void OnTeardown();

private:
    static LRESULT CALLBACK WindowProcedure(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool m_exitOnDestroy = false;
    HWND m_handle = nullptr;
    HWND m_content = nullptr;
};

// Makes the window's title bar dark exactly when the user's apps use the dark
// theme.
void ApplySystemTheme(HWND window);

} // namespace vexa::host
