// The main dialog on a display: browse to the fixture's and the samples' interfaces, act on
// them, and read what the dialog shows.
#include "about_dialog.h"
#include "box_answerer.h"
#include "class_walk.h"
#include "com_objects.h"
#include "config_dialog.h"
#include "config_machine.h"
#include "progress_dialog.h"
#include "resource_ids.h"
#include "texts.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <map>

using namespace quenby;
using namespace quenby::config;
using namespace quenby::config::test;

namespace {

// Reads at most 259 characters, the buffer less its terminator, so a longer label comes back cut.
// The zeroed buffer gives an empty string if nothing is written to it.
std::wstring ItemText(HWND tree, HTREEITEM item) {
    wchar_t buf[260] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = buf;
    tv.cchTextMax = 260;
    TreeView_GetItem(tree, &tv);
    return buf;
}

// Looks at direct children only and compares the whole label, case included. The children must
// already be in the tree, so callers expand the parent first; null means no such child.
HTREEITEM Child(HWND tree, HTREEITEM parent, const std::wstring& text) {
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        if (ItemText(tree, c) == text) return c;
    return nullptr;
}

// Counts direct children only, whether or not the parent is expanded at the moment. A marker item
// such as "No objects found" counts like any other.
int Children(HWND tree, HTREEITEM parent) {
    int n = 0;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        ++n;
    return n;
}

// Drives a real dialog window from the test's own thread. Messages go through SendMessage, which
// calls the window procedure directly for a window of the same thread, so a handler has finished
// by the time the next line checks its effect and no message loop is needed. Each test gets a new
// dialog over a freshly reset catalog.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
        // The window classes of the common controls must be registered before Create, since a
        // dialog fails to be created when one of its controls has an unknown class.
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_USEREX_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
        InitCommonControlsEx(&icc);
        ASSERT_TRUE(dialog_.Create(nullptr));
        // IsWindowVisible also asks whether the parent is visible, so without this Shown would be
        // false for every control.
        ShowWindow(dialog_.Window(), SW_SHOW);
        tree_ = dialog_.Item(IDC_OBJECT_TREE);
        ASSERT_TRUE(tree_);
    }
    void TearDown() override {
        dialog_.Destroy();
        ResetCatalog();
    }
    std::wstring Status() {
        wchar_t buf[260] = {};
        GetDlgItemTextW(dialog_.Window(), IDC_STATUS, buf, 260);
        return buf;
    }
    std::wstring Field(int id) {
        wchar_t buf[260] = {};
        GetDlgItemTextW(dialog_.Window(), id, buf, 260);
        return buf;
    }
    bool Shown(int id) { return IsWindowVisible(dialog_.Item(id)); }
    bool Enabled(int id) { return IsWindowEnabled(dialog_.Item(id)); }
    // Expands the category and then the class, so the interfaces can be looked up with Child right
    // after. Returns null when the fixture class is not listed, which callers must check.
    HTREEITEM FixtureClass() {
        HTREEITEM cat = dialog_.Tree().CategoryItem(kUnclassified);
        TreeView_Expand(tree_, cat, TVE_EXPAND);
        HTREEITEM cls = Child(tree_, cat, kFixtureName);
        if (cls) TreeView_Expand(tree_, cls, TVE_EXPAND);
        return cls;
    }

    // Declared before dialog_ because members are destroyed in reverse order: the dialog goes
    // first, and COM is still initialized while it does.
    ComInit com_{COINIT_APARTMENTTHREADED};
    ConfigDialog dialog_;
    HWND tree_ = nullptr;
};

}  // namespace

TEST_F(DialogTest, SelectingAnInterfaceShowsItsCatalogState) {
    HTREEITEM cls = FixtureClass();
    ASSERT_TRUE(cls);
    HTREEITEM counter = Child(tree_, cls, L"IFixtureCounter");
    HTREEITEM opaque = Child(tree_, cls, L"IFixtureOpaque");
    ASSERT_TRUE(counter);
    ASSERT_TRUE(opaque);

    ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
    EXPECT_EQ(LoadText(IDS_NOT_IN_CATALOG), Status());
    EXPECT_TRUE(Shown(IDC_ADD) && Enabled(IDC_ADD));
    EXPECT_FALSE(Shown(IDC_REMOVE) || Shown(IDC_UPDATE));

    // An interface that cannot be encoded offers no button at all, unlike one that is merely
    // absent from the catalog and offers Add.
    ASSERT_TRUE(TreeView_SelectItem(tree_, opaque));
    EXPECT_EQ(LoadText(IDS_NOT_ENCODABLE), Status());
    EXPECT_FALSE(Shown(IDC_ADD) || Shown(IDC_REMOVE) || Shown(IDC_UPDATE));

    // Catalogued for remote use with a URL and namespace: shown as in the catalog.
    {
        // The dialog is not told about this entry, as it is made through a separate catalog
        // object; it can only find it by reading the catalog again.
        ComPtr<ISOAPCatalog> catalog;
        ASSERT_EQ(S_OK, CreateCatalog(catalog));
        Bstr clsid(kFixtureClsid), iid(kCounterIid), tlb(FixtureTypeLibPath()),
            url(L"http://h/soap"), ns(L"m::urn-c");
        Variant remote = Variant::FromBool(true);
        ASSERT_EQ(S_OK, catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *remote.Get()));
        catalog->PutEndpointURL(clsid.Get(), iid.Get(), *remote.Get(), url.Get());
        catalog->PutNamespace(clsid.Get(), iid.Get(), *remote.Get(), ns.Get());
    }
    // The selection stood on the other interface, so this is a real change. Selecting an item that
    // is already selected sends no notification, and the old state would stay on show.
    ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
    EXPECT_EQ(LoadText(IDS_IN_CATALOG), Status());
    EXPECT_FALSE(Shown(IDC_ADD));
    EXPECT_TRUE(Shown(IDC_REMOVE) && Enabled(IDC_REMOVE) && Shown(IDC_UPDATE));
    wchar_t url[260] = {};
    GetDlgItemTextW(dialog_.Window(), IDC_URL, url, 260);
    EXPECT_STREQ(L"http://h/soap", url);

    // A category selected: no interface.
    ASSERT_TRUE(TreeView_SelectItem(tree_, dialog_.Tree().CategoryItem(kUnclassified)));
    EXPECT_EQ(LoadText(IDS_NO_INTERFACE), Status());
}

TEST_F(DialogTest, ExpandingAgainDoesNotWalkAgain) {
    HTREEITEM cls = FixtureClass();
    ASSERT_TRUE(cls);
    HTREEITEM cat = dialog_.Tree().CategoryItem(kUnclassified);
    // FixtureClass has already expanded both levels once. If a second expansion filled them again,
    // the children would be appended to the existing ones and these counts would grow.
    const int classes = Children(tree_, cat), interfaces = Children(tree_, cls);
    // With one child or none, equal counts would prove little; the fixture has at least its
    // counter and its opaque interface.
    ASSERT_GT(interfaces, 1);
    TreeView_Expand(tree_, cat, TVE_COLLAPSE);
    TreeView_Expand(tree_, cat, TVE_EXPAND);
    TreeView_Expand(tree_, cls, TVE_COLLAPSE);
    TreeView_Expand(tree_, cls, TVE_EXPAND);
    EXPECT_EQ(classes, Children(tree_, cat));
    EXPECT_EQ(interfaces, Children(tree_, cls));
}

TEST_F(DialogTest, EmptyCategoryShowsTheMarker) {
    // A precondition on the machine, not on the dialog: with a real OLE 1.0 class registered the
    // marker would rightly be missing.
    ASSERT_TRUE(WalkClasses(kOle1Objects).empty()) << "this machine has OLE 1.0 classes";
    HTREEITEM cat = dialog_.Tree().CategoryItem(kOle1Objects);
    TreeView_Expand(tree_, cat, TVE_EXPAND);
    ASSERT_EQ(1, Children(tree_, cat));
    EXPECT_EQ(L"No objects found", ItemText(tree_, TreeView_GetChild(tree_, cat)));
}

TEST_F(DialogTest, AccessBoxFollowsTheUsage) {
    // A new dialog starts with remote use and interception chosen, so the access box is disabled
    // while the URL can be edited.
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog_.Window(), IDC_USE_REMOTE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog_.Window(), IDC_INTERCEPTION));
    EXPECT_FALSE(Enabled(IDC_ACCESS));
    EXPECT_TRUE(Enabled(IDC_URL) && Enabled(IDC_DELEGATION));
    // BM_CLICK makes the button act as if the user had clicked it, including the notification to
    // the dialog, whereas setting the check state alone would send none.
    SendMessageW(dialog_.Item(IDC_SERVE), BM_CLICK, 0, 0);
    EXPECT_TRUE(Enabled(IDC_ACCESS) && Enabled(IDC_ACCESS_LABEL));
    EXPECT_FALSE(Enabled(IDC_URL) || Enabled(IDC_NAMESPACE) || Enabled(IDC_INTERCEPTION));
    SendMessageW(dialog_.Item(IDC_USE_REMOTE), BM_CLICK, 0, 0);
    EXPECT_FALSE(Enabled(IDC_ACCESS));
    EXPECT_TRUE(Enabled(IDC_URL));
    // The list keeps its nine entries and its first choice through the changes of direction.
    EXPECT_EQ(9, SendMessageW(dialog_.Item(IDC_ACCESS), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageW(dialog_.Item(IDC_ACCESS), CB_GETCURSEL, 0, 0));
}

namespace {

// A catalog entry written straight through the catalog, as another program would.
void Catalogue(bool remote, const wchar_t* url = L"http://other/soap") {
    ComPtr<ISOAPCatalog> catalog;
    ASSERT_EQ(S_OK, CreateCatalog(catalog));
    Bstr clsid(kFixtureClsid), iid(kCounterIid), tlb(FixtureTypeLibPath());
    Variant direction = Variant::FromBool(remote);
    ASSERT_EQ(S_OK, catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *direction.Get()));
    // Only a remote entry is given a URL and a namespace. A failing ASSERT here returns from this
    // helper alone, and the calling test goes on.
    if (remote) {
        Bstr u(url), ns(L"m::urn-other");
        ASSERT_EQ(S_OK, catalog->PutEndpointURL(clsid.Get(), iid.Get(), *direction.Get(), u.Get()));
        ASSERT_EQ(S_OK, catalog->PutNamespace(clsid.Get(), iid.Get(), *direction.Get(), ns.Get()));
    }
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(DialogTest, StatusAndButtonsFollowTheItemAndTheDirection) {
    HTREEITEM cls = FixtureClass();
    ASSERT_TRUE(cls);
    HTREEITEM counter = Child(tree_, cls, L"IFixtureCounter");
    HTREEITEM opaque = Child(tree_, cls, L"IFixtureOpaque");
    ASSERT_TRUE(counter && opaque);
    const std::wstring remoteOnly = LoadText(IDS_REMOTE_ONLY),
                       servedOnly = LoadText(IDS_SERVED_ONLY), in = LoadText(IDS_IN_CATALOG),
                       out = LoadText(IDS_NOT_IN_CATALOG);
    // Add is offered whenever the chosen direction has no entry, even if the other one has. With
    // only a remote entry and serving chosen, the status is the remote-only text and Add is shown;
    // switching to remote use gives "in catalog" with Remove and Update instead.
    struct Case {
        const char* name;
        bool remoteEntry, servedEntry;
        int usage;  // IDC_USE_REMOTE or IDC_SERVE
        // A reference to one of the strings loaded above, which live as long as the table.
        const std::wstring& status;
        bool add;  // else Remove and Update
    } cases[] = {
        {"no entry, remote use", false, false, IDC_USE_REMOTE, out, true},
        {"no entry, serving", false, false, IDC_SERVE, out, true},
        {"remote entry, remote use", true, false, IDC_USE_REMOTE, in, false},
        {"remote entry, serving", true, false, IDC_SERVE, remoteOnly, true},
        {"served entry, remote use", false, true, IDC_USE_REMOTE, servedOnly, true},
        {"served entry, serving", false, true, IDC_SERVE, in, false},
        {"both entries, remote use", true, true, IDC_USE_REMOTE, in, false},
        {"both entries, serving", true, true, IDC_SERVE, in, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCatalog();
        if (c.remoteEntry) Catalogue(true);
        if (c.servedEntry) Catalogue(false);
        // The direction chosen before and after the selection: both describe the same.
        for (bool chooseFirst : {true, false}) {
            // Moves away from the counter first, so selecting it below is a real change and the
            // dialog takes in the entries just written behind its back.
            ASSERT_TRUE(TreeView_SelectItem(tree_, opaque));
            if (chooseFirst) SendMessageW(dialog_.Item(c.usage), BM_CLICK, 0, 0);
            ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
            if (!chooseFirst) SendMessageW(dialog_.Item(c.usage), BM_CLICK, 0, 0);
            EXPECT_EQ(c.status, Status());
            // Shown and enabled are tested as one value, so an offered button must be both. Remove
            // and Update appear together and in place of Add.
            EXPECT_EQ(c.add, Shown(IDC_ADD) && Enabled(IDC_ADD));
            EXPECT_EQ(!c.add, Shown(IDC_REMOVE) && Enabled(IDC_REMOVE));
            EXPECT_EQ(!c.add, Shown(IDC_UPDATE) && Enabled(IDC_UPDATE));
        }
    }

    // Items that are no encodable interface, each after an interface with an entry.
    struct Other {
        const char* name;
        HTREEITEM item;
        UINT status;
    } others[] = {{"class", cls, IDS_NO_INTERFACE},
                  {"not encodable", opaque, IDS_NOT_ENCODABLE},
                  {"category", dialog_.Tree().CategoryItem(kUnclassified), IDS_NO_INTERFACE},
                  {"root", dialog_.Tree().Root(), IDS_NO_INTERFACE}};
    ResetCatalog();
    Catalogue(true);
    SendMessageW(dialog_.Item(IDC_USE_REMOTE), BM_CLICK, 0, 0);
    for (const Other& o : others) {
        SCOPED_TRACE(o.name);
        // Passing through the root and back to the counter fills the fields anew for each case.
        // The ASSERTs that follow confirm that the buttons and the URL are there, so that finding
        // them gone afterwards is due to the selection of the item under test.
        ASSERT_TRUE(TreeView_SelectItem(tree_, dialog_.Tree().Root()));
        ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
        ASSERT_TRUE(Shown(IDC_REMOVE));
        ASSERT_EQ(L"http://other/soap", Field(IDC_URL));
        ASSERT_TRUE(TreeView_SelectItem(tree_, o.item));
        EXPECT_EQ(LoadText(o.status), Status());
        EXPECT_FALSE(Shown(IDC_ADD) || Shown(IDC_REMOVE) || Shown(IDC_UPDATE));
        // Hidden is not enough: a hidden button can still be reached by its access key, and
        // disabling it prevents that.
        EXPECT_FALSE(Enabled(IDC_ADD) || Enabled(IDC_REMOVE) || Enabled(IDC_UPDATE));
        EXPECT_EQ(L"", Field(IDC_URL));
        EXPECT_EQ(L"", Field(IDC_NAMESPACE));
    }
}

TEST_F(DialogTest, RemoveAndAddActOnTheChosenDirectionOnly) {
    HTREEITEM cls = FixtureClass();
    ASSERT_TRUE(cls);
    HTREEITEM counter = Child(tree_, cls, L"IFixtureCounter");
    ASSERT_TRUE(counter);
    for (bool remote : {true, false}) {
        SCOPED_TRACE(remote ? "remote use chosen, served entry" : "serving chosen, remote entry");
        ResetCatalog();
        // The entry is made for the direction that is not chosen. In the first pass a served entry
        // exists and remote use is selected; the second pass is the reverse.
        Catalogue(!remote);
        ASSERT_TRUE(TreeView_SelectItem(tree_, cls));  // the selection is read afresh
        ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
        SendMessageW(dialog_.Item(remote ? IDC_USE_REMOTE : IDC_SERVE), BM_CLICK, 0, 0);
        const std::wstring otherOnly = LoadText(remote ? IDS_SERVED_ONLY : IDS_REMOTE_ONLY);
        ASSERT_EQ(otherOnly, Status());
        const std::string before = CatalogText();

        // A message box would hold up SendMessage until somebody closed it, so the answerer must
        // exist before the first command. It is new in each pass, so the four boxes expected at
        // the end are nothing to remove, added, already in the catalog, and removed.
        BoxAnswerer boxes;
        // Remove, although only Add is shown: nothing of this direction to remove.
        SendMessageW(dialog_.Window(), WM_COMMAND, IDC_REMOVE, 0);
        EXPECT_NE(std::wstring::npos, boxes.Last().find(LoadText(IDS_NOTHING_TO_REMOVE)))
            << WideToAnsi(boxes.Last());
        EXPECT_EQ(before, CatalogText());
        EXPECT_EQ(otherOnly, Status());
        EXPECT_TRUE(Shown(IDC_ADD));

        SetDlgItemTextW(dialog_.Window(), IDC_URL, L"http://new/soap");
        SetDlgItemTextW(dialog_.Window(), IDC_NAMESPACE, L"urn-new");
        SendMessageW(dialog_.Window(), WM_COMMAND, IDC_ADD, 0);
        EXPECT_NE(std::wstring::npos, boxes.Last().find(LoadText(IDS_ADDED)))
            << WideToAnsi(boxes.Last());
        const std::string added = CatalogText();
        EXPECT_EQ(1, Count(added, "isOutgoing=\"true\"")) << added;
        EXPECT_EQ(1, Count(added, "isOutgoing=\"false\"")) << added;
        EXPECT_EQ(1, Count(added, "<EndpointURL>")) << added;
        EXPECT_EQ(1, Count(added, remote ? "http://new/soap" : "http://other/soap")) << added;
        EXPECT_EQ(LoadText(IDS_IN_CATALOG), Status());
        EXPECT_TRUE(Shown(IDC_REMOVE) && Shown(IDC_UPDATE) && !Shown(IDC_ADD));

        // A second Add in the same direction leaves the one entry as it is.
        SetDlgItemTextW(dialog_.Window(), IDC_URL, L"http://newer/soap");
        SendMessageW(dialog_.Window(), WM_COMMAND, IDC_ADD, 0);
        EXPECT_NE(std::wstring::npos, boxes.Last().find(LoadText(IDS_ALREADY_IN_CATALOG)))
            << WideToAnsi(boxes.Last());
        // The URL field was changed before this Add, so an unchanged file shows that Add does not
        // work as an update.
        EXPECT_EQ(added, CatalogText());

        SendMessageW(dialog_.Window(), WM_COMMAND, IDC_REMOVE, 0);
        EXPECT_NE(std::wstring::npos, boxes.Last().find(LoadText(IDS_REMOVED)))
            << WideToAnsi(boxes.Last());
        const std::string removed = CatalogText();
        // Only the chosen direction is gone. After the first pass no outgoing entry and one served
        // entry are left; after the second it is the other way round.
        EXPECT_EQ(remote ? 0 : 1, Count(removed, "isOutgoing=\"true\"")) << removed;
        EXPECT_EQ(remote ? 1 : 0, Count(removed, "isOutgoing=\"false\"")) << removed;
        EXPECT_EQ(otherOnly, Status());
        EXPECT_TRUE(Shown(IDC_ADD));
        EXPECT_EQ(4u, boxes.Boxes().size());
    }
}

TEST_F(DialogTest, SampleCalculatorCanBeConfigured) {
    // The calculator's server is registered by PrepareMachine, and the catalog is empty after the
    // reset, so both interfaces must be offered for adding.
    HTREEITEM cat = dialog_.Tree().CategoryItem(kUnclassified);
    TreeView_Expand(tree_, cat, TVE_EXPAND);
    HTREEITEM cls = Child(tree_, cat, L"Quenby sample calculator");
    ASSERT_TRUE(cls);
    TreeView_Expand(tree_, cls, TVE_EXPAND);
    for (const wchar_t* name : {L"ICalculator", L"IStatistics"}) {
        SCOPED_TRACE(WideToAnsi(name));
        HTREEITEM item = Child(tree_, cls, name);
        ASSERT_TRUE(item);
        const CObjectData* data = ObjectTree::Data(tree_, item);
        ASSERT_TRUE(data);
        EXPECT_EQ(1, data->encodable);
        EXPECT_TRUE(data->typeLibraryPath.has_value());
        ASSERT_TRUE(TreeView_SelectItem(tree_, item));
        EXPECT_EQ(LoadText(IDS_NOT_IN_CATALOG), Status());
        EXPECT_TRUE(Shown(IDC_ADD));
    }
}

namespace {

// Whether the text, drawn as the control draws it, fits the control's client area, with a
// pixel or two to spare where a frame line runs on past the control.
bool Fits(HWND control, const std::wstring& text, std::string& why) {
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    // The text is measured in the control's own font, since a new device context starts with the
    // system font. The old object is put back before the context is released.
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool button = _wcsicmp(cls, L"Button") == 0;
    const LONG type = style & BS_TYPEMASK;
    int room = client.right;
    // With DT_CALCRECT nothing is drawn; DrawTextW only changes the rectangle to the size that the
    // text needs.
    UINT flags = DT_CALCRECT;
    if (button) {
        flags |= DT_SINGLELINE;
        if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON || type == BS_AUTOCHECKBOX ||
            type == BS_CHECKBOX) {
            // The box, and half a digit's width between box and text, as the button draws it.
            int zero = 0;
            GetCharWidth32W(dc, L'0', L'0', &zero);
            // The 12 pixels are for 96 dpi and are scaled to the screen. At 144 dpi with a digit 8
            // pixels wide, 18 + 1 + 4 + 2 = 25 pixels are taken from the width.
            room -= MulDiv(12, GetDeviceCaps(dc, LOGPIXELSX), 96) + 1 + zero / 2 + 2;
        } else {
            // Other buttons lose an edge on both sides and two pixels more: with an edge of 2 that
            // makes 6.
            room -= 2 * GetSystemMetrics(SM_CXEDGE) + 2;
        }
    } else {
        // Without SS_NOPREFIX an ampersand marks the access key and takes no room, so the
        // measuring must treat it as the control does.
        if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
        // A label with an ellipsis stays on one line and would be shortened, so its width decides.
        // Other labels wrap between words, so too much text shows in the height, or in the width
        // when a single word is wider than the room. That is why both are compared at the end.
        flags |= (style & SS_ENDELLIPSIS) ? DT_SINGLELINE : DT_WORDBREAK;
    }
    RECT r = {0, 0, room, 0};
    DrawTextW(dc, text.c_str(), -1, &r, flags);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // Filled in on success as well, so a caller can put it in its message without asking first.
    why = "text " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " in room " +
          std::to_string(room) + "x" + std::to_string(client.bottom);
    return r.right <= room && r.bottom <= client.bottom;
}

bool IsFrame(HWND control) {
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    // Group boxes belong to the Button class too and differ only in the type bits of the style, so
    // both have to be checked.
    return _wcsicmp(cls, L"Button") == 0 &&
           (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

std::wstring Text(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

// Every label and button of a dialog with the text it holds.
void ExpectTextsFit(HWND dialog) {
    std::string why;
    int texts = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        const std::wstring text = Text(c);
        // Only labels and buttons are measured. Edit fields and lists can scroll, and the title of
        // a frame is not laid out like a button's text.
        if (text.empty() || IsFrame(c) ||
            (_wcsicmp(cls, L"Static") != 0 && _wcsicmp(cls, L"Button") != 0))
            continue;
        ++texts;
        EXPECT_TRUE(Fits(c, text, why)) << WideToAnsi(text) << ": " << why;
    }
    // At least three texts must have been measured, so a dialog whose children were not found
    // cannot pass.
    EXPECT_GT(texts, 2);
}

}  // namespace

TEST_F(DialogTest, NoTextIsCut) {
    std::string why;
    ExpectTextsFit(dialog_.Window());
    AboutDialog about;
    ASSERT_TRUE(about.Create(dialog_.Window()));
    ExpectTextsFit(about.Window());
    about.Destroy();
    // The status label changes while the dialog runs, so each of its texts is tried in the
    // control, not only the one it shows now.
    for (UINT id : {IDS_IN_CATALOG, IDS_NOT_IN_CATALOG, IDS_NOT_ENCODABLE, IDS_NO_INTERFACE,
                    IDS_REMOTE_ONLY, IDS_SERVED_ONLY})
        EXPECT_TRUE(Fits(dialog_.Item(IDC_STATUS), LoadText(id), why))
            << WideToAnsi(LoadText(id)) << ": " << why;

    ProgressDialog locating;
    ASSERT_TRUE(locating.Open(tree_, ProgressDialog::kLocating));
    std::wstring format = LoadText(IDS_LOCATING);
    for (int c = 0; c < kCategoryCount; ++c) {
        std::wstring text = format;
        // Puts each category's name where the program would, replacing the two characters of "%s".
        // The loaded text must contain that placeholder, as replace throws std::out_of_range when
        // find returns npos.
        text.replace(text.find(L"%s"), 2, CategoryText(static_cast<Category>(c)));
        EXPECT_TRUE(Fits(locating.Item(IDC_LOCATING_TEXT), text, why)) << WideToAnsi(text) << why;
    }
    locating.Destroy();

    // Testing: the label, and every interface name this machine registers.
    ProgressDialog testing;
    ASSERT_TRUE(testing.Open(tree_, ProgressDialog::kTesting, 10));
    HWND label = testing.Item(IDC_TESTING_LABEL);
    EXPECT_TRUE(Fits(label, Text(label), why)) << WideToAnsi(Text(label)) << why;
    RegKey interfaces;
    ASSERT_EQ(ERROR_SUCCESS, interfaces.Open(HKEY_CLASSES_ROOT, L"Interface"));
    int names = 0;
    for (DWORD i = 0;; ++i) {
        wchar_t key[64];
        // Both an input and an output: the call replaces the buffer size with the length of the
        // name, so it has to be set to 64 again in each round.
        DWORD len = 64;
        // Any result but success ends the loop, which is normally the end of the keys. A braced
        // GUID has 38 characters, so the buffer has room to spare.
        if (RegEnumKeyExW(interfaces.Get(), i, key, &len, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        RegKey k;
        std::wstring name;
        // Keys without a readable default value have no name to show and are passed over, as are
        // names of 256 characters or more.
        if (k.Open(interfaces.Get(), key) != ERROR_SUCCESS || k.GetString(L"", name) != 0 ||
            name.size() >= 256)
            continue;
        ++names;
        EXPECT_TRUE(Fits(testing.Item(IDC_INTERFACE_NAME), name, why)) << WideToAnsi(name) << why;
    }
    // Guards against a pass on an empty or unreadable registry key, where the loop would have
    // measured nothing.
    EXPECT_GT(names, 100);
    testing.Destroy();
}

TEST_F(DialogTest, EveryControlHasItsOwnAccessKey) {
    std::map<wchar_t, std::wstring> keys;
    // Hidden controls are walked as well, so Add, Remove and Update need different keys although
    // Add is not shown together with the other two.
    for (HWND c = GetWindow(dialog_.Window(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const std::wstring text = Text(c);
        // The step of two skips the ampersand and the character after it. In "A && B" the pair is
        // therefore read once as a literal ampersand, and its second half is not mistaken for a
        // mark. An ampersand at the very end marks nothing and ends the loop.
        for (size_t at = text.find(L'&'); at != std::wstring::npos && at + 1 < text.size();
             at = text.find(L'&', at + 2)) {
            if (text[at + 1] == L'&') continue;
            // Access keys ignore case, so "&Add" and "&about" would clash on the same key.
            const wchar_t key = static_cast<wchar_t>(towlower(text[at + 1]));
            EXPECT_EQ(0u, keys.count(key)) << WideToAnsi(text) << " and " << WideToAnsi(keys[key]);
            keys[key] = text;
        }
    }
    // At least ten different keys must turn up, or the walk has not seen the dialog's controls.
    EXPECT_GE(keys.size(), 10u);
}

namespace {

// The dialog on a machine that lacks something: it tells why and does not stay.
class DialogStart : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
    }
    // Writes back both settings whichever one the test changed. ResetCatalog touches neither and
    // PrepareMachine runs only once, so without this every later test would meet the broken
    // machine.
    void TearDown() override {
        quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogSetting, CatalogPath());
        quenby::test::SetRegistryDefault(HKEY_CLASSES_ROOT, kSurrogateServer, kSurrogatePath);
    }
    // The text of the one box the dialog showed while it failed to start.
    std::wstring Start() {
        // In place before the dialog is created, because the message comes up inside Create and
        // would otherwise wait for an answer.
        BoxAnswerer boxes;
        ConfigDialog dialog;
        HWND window = dialog.Create(nullptr);
        // Create may return null or the handle of a window that is already gone; both count as a
        // dialog that did not stay.
        EXPECT_FALSE(window && IsWindow(window));
        const auto shown = boxes.Boxes();
        EXPECT_EQ(1u, shown.size());
        // The count above is an EXPECT and does not stop the test, so the case of no box at all
        // still needs a return value.
        return shown.empty() ? std::wstring() : shown[0];
    }
    static bool Says(const std::wstring& text, const std::wstring& part) {
        return text.find(part) != std::wstring::npos;
    }

    const std::wstring kCatalogSetting = L"Software\\Quenby\\SOAP\\CatalogFile";
    const std::wstring kSurrogateServer =
        L"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\InprocServer32";
    ComInit com_{COINIT_APARTMENTTHREADED};
};

}  // namespace

TEST_F(DialogStart, WithoutTheSurrogate) {
    // Only the server key of the surrogate's class is removed; the message has to name the command
    // that registers it again.
    quenby::test::DeleteRegistryTree(HKEY_CLASSES_ROOT, kSurrogateServer);
    const std::wstring text = Start();
    EXPECT_TRUE(Says(text, L"regsvr32 Callward.dll")) << WideToAnsi(text);
}

TEST_F(DialogStart, WithoutTheCatalogSetting) {
    // The setting itself is gone here, while the catalog file is still in place. The message must
    // name both the missing setting and the command that registers the catalog.
    quenby::test::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogSetting);
    const std::wstring text = Start();
    EXPECT_TRUE(Says(text, LoadText(IDS_CATALOG_FAILED))) << WideToAnsi(text);
    EXPECT_TRUE(Says(text, L"CatalogFile") && Says(text, L"regsvr32 Tallbook.dll"))
        << WideToAnsi(text);
}

TEST_F(DialogStart, WithACatalogFileThatDoesNotLoad) {
    // Here the setting exists but points to a file that does not. This gets a text of its own, and
    // the path must appear in it so the user can see which file was meant.
    const std::wstring missing = quenby::test::BinPath(L"no-such-catalog.xml");
    quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogSetting, missing);
    const std::wstring text = Start();
    EXPECT_TRUE(Says(text, LoadText(IDS_CATALOG_FILE_FAILED))) << WideToAnsi(text);
    EXPECT_TRUE(Says(text, missing)) << WideToAnsi(text);
}
