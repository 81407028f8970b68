/*
 * Encodes sample planes as HTJ2K codestreams in memory with OpenJPH and stores them in DICOM
 * files. Files come about in two passes: DCMTK first saves the encapsulated frames under the JPEG
 * 2000 lossless syntax, which it can write, and renameSyntax then reloads that file and puts the
 * wanted UID in its meta header. Building the dataset and splitting frames into fragments is left
 * to the j2k helpers.
 */
#include "HTJ2KFixture.h"

#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/oflog/oflog.h>

// ojph_arch.h defines what the other OpenJPH headers use; it comes first.
#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <stdexcept>

namespace htj2k {

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error("HTJ2K fixture: " + what); }

// Must run before write_headers, which writes these parameters out. The access calls return
// handles onto the codestream's own parameters, so setting values on the locals is enough.
void describe(ojph::codestream &codestream, const j2k::Image &image, const Coding &coding)
{
    ojph::param_siz siz = codestream.access_siz();
    siz.set_image_extent(ojph::point(image.width, image.height));
    const ojph::size tile = coding.tileSide ? ojph::size(coding.tileSide, coding.tileSide)
                                            : ojph::size(image.width, image.height);
    siz.set_tile_size(tile);
    siz.set_num_components(static_cast<ojph::ui32>(image.planes.size()));
    for (ojph::ui32 c = 0; c < image.planes.size(); ++c)
        siz.set_component(c, ojph::point(1, 1), image.precision, image.isSigned);
    ojph::param_cod cod = codestream.access_cod();
    uint32_t levels = coding.levels;
    // Drops levels until both sides keep at least one sample: 20 x 100 with 5 levels gives 20 >> 5
    // = 0, so 4 is used, where 20 >> 4 = 1.
    while (coding.fitLevels && levels > 0 && ((image.width >> levels) == 0 || (image.height >> levels) == 0))
        --levels;
    cod.set_num_decomposition(levels);
    cod.set_block_dims(64, 64);
    cod.set_progression_order(coding.progression.c_str());
    cod.set_color_transform(false);
    cod.set_reversible(coding.reversible);
    if (!coding.reversible)
        codestream.access_qcd().set_irrev_quant(coding.step);
}

} // namespace

j2k::Bytes encode(const j2k::Image &image, const Coding &coding)
{
    // Stays outside the try block, whose handler would put the message prefix on a second time.
    if (image.planes.empty() || image.width == 0 || image.height == 0)
        fail("empty image");
    try {
        ojph::codestream codestream;
        describe(codestream, image, coding);
        // Planar mode takes the lines of one component before those of the next, which is the
        // order of the loops below. OpenJPH needs the colour transform off for it, as describe
        // sets it.
        codestream.set_planar(true);
        ojph::mem_outfile out;
        out.open();
        codestream.write_headers(&out);
        ojph::ui32 component = 0;
        // The first exchange passes no line and gets an empty one to fill; later calls hand in the
        // filled line and get the next. Three planes of 4 rows make 12 such calls.
        ojph::line_buf *line = codestream.exchange(nullptr, component);
        for (const std::vector<int32_t> &plane : image.planes)
            for (uint32_t y = 0; y < image.height; ++y) {
                for (uint32_t x = 0; x < image.width; ++x)
                    line->i32[x] = plane[static_cast<size_t>(y) * image.width + x];
                line = codestream.exchange(line, component);
            }
        codestream.flush();
        // close also closes the memory file, so the bytes are copied out first, after flush has
        // completed the codestream.
        j2k::Bytes bytes(out.get_data(), out.get_data() + out.tell());
        codestream.close();
        return bytes;
    } catch (const std::exception &error) {
        fail(error.what());
    }
}

void renameSyntax(const std::filesystem::path &path, const std::string &uid)
{
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        fail("cannot read " + path.string());
    // Large values stay in the file until asked for; the file is about to be overwritten.
    file.loadAllDataIntoMemory();
    DcmMetaInfo &meta = *file.getMetaInfo();
    meta.putAndInsertString(DCM_TransferSyntaxUID, uid.c_str());
    // DCMTK keeps a meta header naming a syntax it does not know only when it
    // is told not to touch it, group length included.
    meta.computeGroupLengthAndPadding(EGL_withGL, EPD_noChange, EXS_LittleEndianExplicit);
    // Written as the JPEG 2000 it was read as: the same encoding of the
    // dataset, the fragments kept as they are. DCMTK warns that it leaves the
    // meta header alone, which is the point here.
    OFLogger dcmdata = OFLog::getLogger("dcmtk.dcmdata");
    const dcmtk::log4cplus::LogLevel level = dcmdata.getLogLevel();
    dcmdata.setLogLevel(OFLogger::ERROR_LOG_LEVEL);
    const OFCondition status = file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly, EET_ExplicitLength,
                                             EGL_recalcGL, EPD_noChange, 0, 0, EWM_dontUpdateMeta);
    // Restored before the status check, so a failed save that throws does not leave warnings
    // switched off for the rest of the process.
    dcmdata.setLogLevel(level);
    if (status.bad())
        fail("cannot write " + path.string() + ": " + status.text());
}

void writeFile(const std::filesystem::path &path, const j2k::Header &header, const std::vector<j2k::Bytes> &frames,
               const std::string &uid, size_t fragmentsPerFrame, bool fillOffsetTable)
{
    DcmFileFormat file;
    j2k::fillDataset(*file.getDataset(), header, frames, fragmentsPerFrame, fillOffsetTable);
    const OFCondition status = file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly);
    if (status.bad())
        fail("cannot write " + path.string() + ": " + status.text());
    renameSyntax(path, uid);
}

void saveAsHTJ2K(const DicomFixture &fixture, const std::filesystem::path &path, const std::string &uid,
                 const Coding &coding)
{
    const j2k::Image image = j2k::imageOf(fixture);
    DicomFixture header = fixture;
    // Pixel Data is left out of the copied attributes because putPixelItems adds the encapsulated
    // one.
    header.omit.insert(DCM_PixelData);
    DcmFileFormat file;
    header.fill(*file.getDataset());
    j2k::putPixelItems(*file.getDataset(), j2k::encapsulate({encode(image, coding)}));
    const OFCondition status = file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly);
    if (status.bad())
        fail("cannot write " + path.string() + ": " + status.text());
    renameSyntax(path, uid);
}

} // namespace htj2k
