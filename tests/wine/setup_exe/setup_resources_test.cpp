// The own resources of SETUP.EXE and SETUPCMD.EXE, read the way Windows
// reads them before it starts the program: the manifest (the UAC prompt, version answers, DPI),
// the version resource (Explorer's properties, the prompt's program name
// and publisher) and the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvelt_version.h"

namespace {

// The build names the program by its host path; Wine's Z: is the host's root.
std::wstring setup_exe() {
    const char* p = std::getenv("KORVELT_SETUP_EXE");
    std::string s = p ? p : "";
    if (!s.empty() && s[0] == '/') s = "Z:" + s;
    std::wstring w;
    for (char c : s) w.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return w;
}

// What each program says of itself; KORVELT_PROGRAM names the one tested.
struct Program {
    const char* name;
    const char* description_utf8;  // in the manifest (XML in UTF-8)
    const wchar_t* description;     // in the version resource
    const wchar_t* file;
};
constexpr Program programs[] = {
    {"SETUP", "Installationsprogramm f\xC3\xBCr KORVELT", L"Installationsprogramm f\u00FCr KORVELT", L"SETUP.EXE"},
    {"SETUPCMD", "Unbeaufsichtigte Installation von KORVELT", L"Unbeaufsichtigte Installation von KORVELT",
     L"SETUPCMD.EXE"},
};

const Program& program() {
    const char* p = std::getenv("KORVELT_PROGRAM");
    const std::string name = p ? p : "SETUP";
    for (const Program& candidate : programs)
        if (name == candidate.name) return candidate;
    ADD_FAILURE() << "unknown KORVELT_PROGRAM " << name;
    return programs[0];
}

class SetupResources : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = setup_exe();
        ASSERT_FALSE(path_.empty()) << "KORVELT_SETUP_EXE is not set";
        module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot load the program as data, error " << GetLastError();
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    std::string resource(LPCWSTR type, LPCWSTR name) {
        HRSRC r = FindResourceW(module_, name, type);
        if (!r) return {};
        HGLOBAL g = LoadResource(module_, r);
        const void* p = g ? LockResource(g) : nullptr;
        if (!p) return {};
        return std::string(static_cast<const char*>(p), SizeofResource(module_, r));
    }

    // A string of the version resource's German Unicode block.
    std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
        wchar_t* value = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || !value) return L"<none>";
        return std::wstring(value, len > 0 && value[len - 1] == 0 ? len - 1 : len);
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

TEST_F(SetupResources, ManifestAsksForAnAdministratorNamesWindows7To11AndLeavesDpiAlone) {
    const std::string m = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(m.empty()) << "no RT_MANIFEST 1";
    EXPECT_NE(m.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"), std::string::npos) << m;
    struct Os {
        const char* name;
        const char* id;
    };
    const Os systems[] = {{"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
                          {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
                          {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
                          {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}};
    for (const Os& os : systems)
        EXPECT_NE(m.find(std::string("<supportedOS Id=\"") + os.id + "\"/>"), std::string::npos) << os.name;
    EXPECT_NE(m.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false</dpiAware>"),
              std::string::npos);
    // Nothing else may make the program DPI-aware behind the manifest's back.
    EXPECT_EQ(m.find("dpiAwareness"), std::string::npos);
    EXPECT_NE(m.find(std::string("version=\"") + KORVELT_VERSION_TEXT + ".0\""), std::string::npos)
        << "the assembly version is the program's";
    // The manifest is XML in UTF-8: its umlaut is two bytes.
    EXPECT_NE(m.find(std::string("<description>") + program().description_utf8 + "</description>"), std::string::npos);
}

TEST_F(SetupResources, VersionResourceNamesProductMakerAndVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));

    std::wstring version;
    for (const char* c = KORVELT_VERSION_TEXT; *c; ++c) version.push_back(static_cast<wchar_t>(*c));
    struct Expected {
        const wchar_t* name;
        std::wstring value;
    };
    const Expected strings[] = {
        {L"ProductName", L"KORVELT"},
        {L"CompanyName", L"VALNOR-Software"},
        {L"FileDescription", program().description},
        {L"FileVersion", version},
        {L"ProductVersion", version},
        {L"OriginalFilename", program().file},
    };
    for (const Expected& e : strings) {
        const std::wstring got = version_string(block, e.name);
        EXPECT_TRUE(got == e.value) << "string " << std::string(e.name, e.name + wcslen(e.name)) << " differs";
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(KORVELT_VERSION_MAJOR << 16 | KORVELT_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(KORVELT_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // The block names the one language the strings are in.
    struct Translation {
        WORD language, code_page;
    }* t = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &len));
    ASSERT_GE(len, sizeof(Translation));
    EXPECT_EQ(t->language, 0x0407);
    EXPECT_EQ(t->code_page, 1200);
}

// Explorer shows the first icon group; each of its images must load.
TEST_F(SetupResources, IconGroupHoldsTheProgramsOwnImages) {
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    const auto* g = reinterpret_cast<const unsigned char*>(group.data());
    const unsigned count = g[4] | g[5] << 8;
    ASSERT_EQ(group.size(), 6 + 14 * static_cast<std::size_t>(count));
    std::vector<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = g + 6 + 14 * i;
        const int size = e[0] == 0 ? 256 : e[0];
        const unsigned id = e[12] | e[13] << 8;
        sizes.push_back(size);
        const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(image.empty()) << "image " << id;
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                              static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, 0);
        EXPECT_NE(icon, nullptr) << "image " << size << " px does not load";
        if (icon) DestroyIcon(icon);
    }
    for (int want : {16, 32, 48})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), want), sizes.end()) << want << " px missing";

    // The loaded icon is SETUP.EXE's as Windows hands it out.
    HICON big = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(big, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(big, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(big);
}

}  // namespace
