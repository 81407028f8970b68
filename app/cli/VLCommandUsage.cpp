/*
 * Holds the usage text of the modes and prints it on standard error when one is misused. misuse()
 * writes the reason, looks the text up through of(), and returns the status for the caller to pass
 * on. The texts are written by hand apart from the rows of VLCommandTable, so an option added to a
 * row that has a usage must be added here as well.
 */
#include "VLCommandUsage.h"

#include <cstdio>
#include <utility>

namespace {

// The modes that load one volume print their whole synopsis; the modes that
// take files print theirs with a pointer to --help; the archive modes say
// what is wrong and nothing more.
const std::pair<const char *, const char *> usages[] = {
    {"--info", "usage: vlview [--verbose] [--trace] --info FILE...\nsee vlview --help\n"},
    {"--dump", "usage: vlview [--verbose] [--trace] --dump FILE...\nsee vlview --help\n"},
    {"--series", "usage: vlview [--verbose] [--trace] --series PATH\nsee vlview --help\n"},
    {"--export-raw", "usage: vlview [--verbose] [--trace] --export-raw OUT [--data RAW] [--series UID[:STACK]] "
                     "[--volume N] [PATH]\n"},
    {"--export-nifti", "usage: vlview [--verbose] [--trace] --export-nifti OUT.nii[.gz] [--series UID[:STACK]] "
                       "[--volume N] [PATH]\n"},
    {"--export-plane", "usage: vlview [--verbose] [--trace] --export-plane OUT --plane axial|coronal|sagittal "
                       "--index N "
                       "[--slab max|min|mean:COUNT] [--series UID[:STACK]] [--volume N] [PATH]\n"},
    {"--snapshot", "usage: vlview [--verbose] [--trace] --snapshot OUT.png [--snapshot-3d OUT3D.png] [--size WxH] "
                   "[--slice Z]\n"
                   "              [--wl L --ww W] [--rot X,Y,Z] [--zoom F] [--cut XLO,XHI,YLO,YHI,ZLO,ZHI]\n"
                   "              [--clut 0|1] [--data RAW] [--series UID[:STACK]] [--volume N]\n"
                   "              [--layout single|mpr] [--plane axial|coronal|sagittal] [--index N]\n"
                   "              [--slab max|min|mean:MM] [--crosshair]\n"
                   "              [--preset NAME] [--blend composite|max|min|mean] [--shade 0|1]\n"
                   "              [--fuse UID[:STACK]] [--fuse-lut hot|rainbow|grey|labels]\n"
                   "              [--fuse-opacity A] [--fuse-window L,W] [--overlay FILE]... [PATH]\n"
                   "              (A: 0 to 1, or 0% to 100%; L,W in the fused stack's units)\n"
                   "       vlview [--verbose] [--trace] --snapshot OUT.png --layout 1x1|1x2|2x1|2x2|1x3|3x1\n"
                   "              [--viewport UID[:STACK]]... [--link] [--slice Z] [--wl L --ww W] [--size WxH]\n"
                   "              [PATH...]\n"},
    {"--movie", "usage: vlview [--verbose] [--trace] --movie OUT.mp4 (--cine [--plane axial|coronal|sagittal] |\n"
                "              --rotate-3d [--preset NAME] [--frames N]) [--fps N] [--size WxH]\n"
                "              [--series UID[:STACK]] [--data RAW] [PATH]\n"},
    {"--render-bench", "usage: vlview [--verbose] [--trace] --render-bench [--size WxH] [--frames N] [--preset NAME]\n"
                       "              [--blend composite|max|min|mean] [--interactive] [--series UID[:STACK]]\n"
                       "              [--volume N] [PATH]\n"},
    {"--probe", "usage: vlview [--verbose] [--trace] --probe X,Y,Z [--series UID[:STACK]] [--volume N] "
                "[--overlay FILE]... [PATH...]\n"},
    {"--deidentify", "usage: vlview [--verbose] [--trace] --deidentify OUTDIR [--allow-burned-in] PATH\n"},
};

} // namespace

// A linear search by the mode word, dashes included. The viewer, --help, --version and the archive
// modes have no entry and get an empty string, so for them misuse() prints the reason alone.
std::string VLCommandUsage::of(const std::string &mode)
{
    // mode is a std::string, so == compares the characters and not the pointers.
    for (const auto &[name, usage] : usages)
        if (mode == name)
            return usage;
    return {};
}

// Prints and returns but does not exit, so a caller can unwind and destroy its application first.
int VLCommandUsage::misuse(const std::string &mode, const std::string &error)
{
    // An empty error means the usage says enough, as when --info is given no file; a "vlview: "
    // line with nothing after it would only confuse.
    if (!error.empty())
        std::fprintf(stderr, "vlview: %s\n", error.c_str());
    // fputs, because the --snapshot usage contains percent signs that a printf format would try to
    // interpret.
    std::fputs(of(mode).c_str(), stderr);
    return 2;
}
