// The main dialog on a display: browse to the fixture's interfaces and read the dialog.
#include "class_walk.h"
#include "com_objects.h"
#include "config_dialog.h"
#include "config_machine.h"
#include "resource_ids.h"
#include "texts.h"

#include <commctrl.h>
#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::steerage;
using namespace quenby::steerage::test;

namespace {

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

HTREEITEM Child(HWND tree, HTREEITEM parent, const std::wstring& text) {
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        if (ItemText(tree, c) == text) return c;
    return nullptr;
}

int Children(HWND tree, HTREEITEM parent) {
    int n = 0;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        ++n;
    return n;
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareMachine();
        ResetCatalog();
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_USEREX_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
        InitCommonControlsEx(&icc);
        ASSERT_TRUE(dialog_.Create(nullptr));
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
    bool Shown(int id) { return IsWindowVisible(dialog_.Item(id)); }
    bool Enabled(int id) { return IsWindowEnabled(dialog_.Item(id)); }
    HTREEITEM FixtureClass() {
        HTREEITEM cat = dialog_.Tree().CategoryItem(kUnclassified);
        TreeView_Expand(tree_, cat, TVE_EXPAND);
        HTREEITEM cls = Child(tree_, cat, kFixtureName);
        if (cls) TreeView_Expand(tree_, cls, TVE_EXPAND);
        return cls;
    }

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

    ASSERT_TRUE(TreeView_SelectItem(tree_, opaque));
    EXPECT_EQ(LoadText(IDS_NOT_ENCODABLE), Status());
    EXPECT_FALSE(Shown(IDC_ADD) || Shown(IDC_REMOVE) || Shown(IDC_UPDATE));

    // Catalogued for remote use with a URL and namespace: shown as in the catalog.
    {
        ComPtr<ISOAPCatalog> catalog;
        ASSERT_EQ(S_OK, CreateCatalog(catalog));
        Bstr clsid(kFixtureClsid), iid(kCounterIid), tlb(FixtureTypeLibPath()),
            url(L"http://h/soap"), ns(L"m::urn-c");
        Variant remote = Variant::FromBool(true);
        ASSERT_EQ(S_OK, catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *remote.Get()));
        catalog->PutEndpointURL(clsid.Get(), iid.Get(), *remote.Get(), url.Get());
        catalog->PutNamespace(clsid.Get(), iid.Get(), *remote.Get(), ns.Get());
    }
    ASSERT_TRUE(TreeView_SelectItem(tree_, counter));
    EXPECT_EQ(LoadText(IDS_IN_CATALOG), Status());
    EXPECT_FALSE(Shown(IDC_ADD));
    EXPECT_TRUE(Shown(IDC_REMOVE) && Enabled(IDC_REMOVE) && Shown(IDC_UPDATE));
    wchar_t url[260] = {};
    GetDlgItemTextW(dialog_.Window(), IDC_URL, url, 260);
    EXPECT_STREQ(L"http://h/soap", url);

    // A category selected: no interface.
    ASSERT_TRUE(TreeView_SelectItem(tree_, dialog_.Tree().CategoryItem(kUnclassified)));
    EXPECT_EQ(LoadText(IDS_NOT_ENCODABLE), Status());
}

TEST_F(DialogTest, ExpandingAgainDoesNotWalkAgain) {
    HTREEITEM cls = FixtureClass();
    ASSERT_TRUE(cls);
    HTREEITEM cat = dialog_.Tree().CategoryItem(kUnclassified);
    const int classes = Children(tree_, cat), interfaces = Children(tree_, cls);
    ASSERT_GT(interfaces, 1);
    TreeView_Expand(tree_, cat, TVE_COLLAPSE);
    TreeView_Expand(tree_, cat, TVE_EXPAND);
    TreeView_Expand(tree_, cls, TVE_COLLAPSE);
    TreeView_Expand(tree_, cls, TVE_EXPAND);
    EXPECT_EQ(classes, Children(tree_, cat));
    EXPECT_EQ(interfaces, Children(tree_, cls));
}

TEST_F(DialogTest, EmptyCategoryShowsTheMarker) {
    ASSERT_TRUE(WalkClasses(kOle1Objects).empty()) << "this machine has OLE 1.0 classes";
    HTREEITEM cat = dialog_.Tree().CategoryItem(kOle1Objects);
    TreeView_Expand(tree_, cat, TVE_EXPAND);
    ASSERT_EQ(1, Children(tree_, cat));
    EXPECT_EQ(L"No objects found", ItemText(tree_, TreeView_GetChild(tree_, cat)));
}

TEST_F(DialogTest, AccessBoxFollowsTheUsage) {
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog_.Window(), IDC_USE_REMOTE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog_.Window(), IDC_INTERCEPTION));
    EXPECT_FALSE(Enabled(IDC_ACCESS));
    EXPECT_TRUE(Enabled(IDC_URL) && Enabled(IDC_DELEGATION));
    SendMessageW(dialog_.Item(IDC_SERVE), BM_CLICK, 0, 0);
    EXPECT_TRUE(Enabled(IDC_ACCESS) && Enabled(IDC_ACCESS_LABEL));
    EXPECT_FALSE(Enabled(IDC_URL) || Enabled(IDC_NAMESPACE) || Enabled(IDC_INTERCEPTION));
    SendMessageW(dialog_.Item(IDC_USE_REMOTE), BM_CLICK, 0, 0);
    EXPECT_FALSE(Enabled(IDC_ACCESS));
    EXPECT_TRUE(Enabled(IDC_URL));
    EXPECT_EQ(9, SendMessageW(dialog_.Item(IDC_ACCESS), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageW(dialog_.Item(IDC_ACCESS), CB_GETCURSEL, 0, 0));
}
