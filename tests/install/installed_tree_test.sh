#!/usr/bin/env bash
# Installs the build into a staging folder as a package would, with DESTDIR and
# the prefix /usr, and checks the tree: every file where desktops look for it
# and nothing else, each one accepted by the tool that reads it, and the names
# and the version they share agreeing.
#
#   installed_tree_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail

readonly CMAKE=$1 BUILD_DIR=$2 VERSION=$3
readonly APP_ID=cz.cestomer.Cestomer ICON_SIZES=(16 22 24 32 48 64 128 256)
readonly SKIP=77 # ctest's SKIP_RETURN_CODE

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in desktop-file-validate appstreamcli identify groff; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup-deps installs it)"
        exit $SKIP
    fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$CMAKE" --install "$BUILD_DIR" --prefix /usr >/dev/null
usr=$stage/usr

expected=(
    bin/Cestomer
    share/applications/$APP_ID.desktop
    share/metainfo/$APP_ID.metainfo.xml
    share/icons/hicolor/scalable/apps/$APP_ID.svg
    share/man/man1/Cestomer.1
    share/doc/cestomer/LICENSE
)
for size in "${ICON_SIZES[@]}"; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$APP_ID.png")
done
installed=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf 'usr/%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] ||
    fail "installed files differ from those expected:"$'\n'"$(diff <(echo "$wanted") <(echo "$installed"))"
[ -x "$usr/bin/Cestomer" ] || fail "bin/Cestomer is not executable"
# The installed program runs from where it landed and is of the same version.
seen=$(QT_QPA_PLATFORM=offscreen "$usr/bin/Cestomer" --version) || fail "Cestomer --version failed"
[ "$seen" = "Cestomer $VERSION" ] || fail "the installed Cestomer says it is $seen"

desktop=$usr/share/applications/$APP_ID.desktop
metainfo=$usr/share/metainfo/$APP_ID.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $APP_ID.desktop"
appstreamcli validate --no-net "$metainfo" >/dev/null ||
    fail "appstreamcli rejects the metainfo: $(appstreamcli validate --no-net "$metainfo")"
# The tree as a whole: the metainfo finds its desktop entry and icon.
appstreamcli validate-tree --no-net "$usr" >/dev/null ||
    fail "appstreamcli rejects the tree: $(appstreamcli validate-tree --no-net "$usr")"

# desktop_key KEY -> the value of KEY in the desktop entry.
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(desktop_key Icon)" = "$APP_ID" ] || fail "the desktop entry names the icon $(desktop_key Icon)"
[ "$(desktop_key Exec)" = "Cestomer %f" ] || fail "the desktop entry runs $(desktop_key Exec)"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $APP_ID.desktop"
grep -q "<binary>Cestomer</binary>" "$metainfo" || fail "the metainfo does not provide Cestomer"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest" = "$VERSION" ] || fail "the metainfo's newest release is $newest, the project's $VERSION"

for size in "${ICON_SIZES[@]}"; do
    png=$usr/share/icons/hicolor/${size}x$size/apps/$APP_ID.png
    seen=$(identify -format '%m %wx%h' "$png")
    [ "$seen" = "PNG ${size}x$size" ] || fail "the ${size}x$size icon is $seen"
done
svg=$usr/share/icons/hicolor/scalable/apps/$APP_ID.svg
identify "$svg" >/dev/null 2>&1 || fail "the scalable icon does not read as SVG"

page=$usr/share/man/man1/Cestomer.1
# Formatted as man(1) does, with every warning; rendered without overstrikes.
warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
rendered=$(groff -t -man -Tutf8 -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
done
grep -q "Cestomer $VERSION" <<<"$rendered" || fail "the manual page is not of version $VERSION"

echo "PASS: ${#expected[@]} files installed under $stage/usr and checked"
