/*
 * Wraps a native top-level window in a C++ object and routes its messages to virtual methods. Open
 * registers the shared window class on demand and creates the window; WM_NCCREATE stores the
 * object pointer in it, and later messages reach HandleMessage through that pointer. Close and
 * WM_DESTROY lead into each other, and clearing m_handle first ends the recursion.
 */
#include "win32_window.h"

#include "resource.h"
#include "vexa_engine.h"

#include <dwmapi.h>

namespace vexa::host {

namespace {

constexpr const wchar_t kWindowClassName[] = L"VEXA_PLAYER_WINDOW";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kUseImmersiveDarkMode = 20;

// Counts Win32Window objects, open or not, rather than native windows.
int g_liveWindowCount = 0;

// Whether the host's window class is registered; created on first use.
struct WindowClassRegistry
{
    bool registered = false;

    static WindowClassRegistry &instance()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    void ensureRegistered(WNDPROC procedure)
    {
        if (registered)
            return;
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        ::RegisterClassW(&windowClass);
        registered = true;
    }

    void unregister()
    {
        ::UnregisterClassW(kWindowClassName, nullptr);
        registered = false;
    }
};

// Looked up at run time because older Windows versions do not export the function; there the call
// is skipped.
void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

void ApplySystemTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // A missing or unreadable value leaves the title bar as it is.
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

Win32Window::Win32Window()
{
    ++g_liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Must precede Close, which unregisters the class only at a count of zero.
    --g_liveWindowCount;
    // Virtual calls from this destructor reach the base versions, so a derived OnTeardown needs
    // Close to run earlier.
    Close();
}

bool Win32Window::Open(const std::wstring &title, const Point &origin, const Size &size)
{
    // Lets one object be opened again; OnTeardown therefore runs even before the first window
    // exists.
    Close();
    WindowClassRegistry::instance().ensureRegistered(&Win32Window::WindowProcedure);

    HMONITOR monitor = ::MonitorFromPoint(POINT{ origin.x, origin.y }, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is scale 1.0: at 144 DPI the scale is 1.5, and a 1280 by 720 request becomes 1920 by
    // 1080.
    const double scale = VexaGetDpiForMonitor(monitor) / 96.0;

    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
        static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale), nullptr,
        nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    // WM_NCCREATE has already set m_handle, so OnCreate can use Handle and EmbedContent. A false
    // result does not destroy the window here.
    return OnCreate();
}

bool Win32Window::Reveal()
{
    // ShowWindow reports the previous visibility, so revealing a hidden window returns false.
    return ::ShowWindow(m_handle, SW_SHOWNORMAL);
}

void Win32Window::Close()
{
    // Runs again through WM_DESTROY when a window is open, so overrides must tolerate repeated
    // calls.
    OnTeardown();
    if (m_handle) {
        // DestroyWindow sends WM_DESTROY before it returns, so the members are cleared first and
        // the nested Close finds no window to destroy.
        HWND window = m_handle;
        m_handle = nullptr;
        m_content = nullptr;
        ::DestroyWindow(window);
    }
    if (g_liveWindowCount == 0)
        WindowClassRegistry::instance().unregister();
}

void Win32Window::EmbedContent(HWND content)
{
    m_content = content;
    ::SetParent(content, m_handle);
    const RECT area = ClientArea();
    ::MoveWindow(
        content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(content);
}

RECT Win32Window::ClientArea() const
{
    RECT area{};
    ::GetClientRect(m_handle, &area);
    return area;
}

bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnTeardown()
{
}

LRESULT CALLBACK Win32Window::WindowProcedure(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Has to be called while WM_NCCREATE is being handled to take effect.
        EnableNonClientScaling(window);
        self->m_handle = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Null for messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO; those get
    // default handling.
    auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Destruction is already under way, perhaps started by the user, so Close must not call
        // DestroyWindow again.
        m_handle = nullptr;
        Close();
        if (m_exitOnDestroy)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies a rectangle already scaled for the new DPI; a changed size then brings
        // WM_SIZE, which refits the content.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
            suggested->right - suggested->left, suggested->bottom - suggested->top,
            SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT area = ClientArea();
        if (m_content)
            ::MoveWindow(m_content, area.left, area.top, area.right - area.left,
                area.bottom - area.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (m_content)
            ::SetFocus(m_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        // The window itself rather than the stored handle: the handle is
        // already cleared while the last messages of a destruction arrive.
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace vexa::host
