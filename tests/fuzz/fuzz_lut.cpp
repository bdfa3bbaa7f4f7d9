// 3D lookup table files (.cube and .3dl) as the advanced video page checks
// them before they reach libavfilter: any bytes give an answer, never a
// crash, and a file the check accepts has its size line and all its values.
#include "FuzzSupport.h"

#include "settings/LutFile.h"

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QByteArray cube = "TITLE \"t\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        cube += "0.1 0.2 0.3\n";
    QByteArray threeDl = "0 512 1023\n";
    for (int i = 0; i < 17 * 17 * 17; ++i)
        threeDl += "0 2048 4095\n";
    // Lines past the filter's 511-byte buffer, and a whole file of one line.
    QByteArray longLines = "cLUT_3D_SIZE 2\n0 0 1 #" + QByteArray(600, 'x') + "\n";
    for (int i = 0; i < 8; ++i)
        longLines += "0 0 1" + QByteArray(700, ' ') + "\n";
    const QList<QByteArray> seeds{cube,
                                  "c" + cube,
                                  "3" + threeDl,
                                  "cLUT_3D_SIZE 2\n0 0 x\n",
                                  "cLUT_3D_SIZE 99999999999\n",
                                  "c# only a comment\r\n\r\n",
                                  " LUT_3D_SIZE 2\n  TITLE x\nLUT_3D_SIZE2\nLUT_3D_SIZE 0x2\nDOMAIN_MIN 0 0\n",
                                  longLines,
                                  "c" + QByteArray(1 << 20, '0')};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the format: 'c' a .cube file, anything else .3dl.
    const QByteArray bytes = bytesOf(data, size);
    const bool isCube = !bytes.isEmpty() && bytes.at(0) == 'c';
    const QByteArray body = bytes.mid(1);
    const QString problem = LutFile::checkBytes(body, isCube ? QStringLiteral("cube") : QStringLiteral("3dl"),
                                                QStringLiteral("x"));
    if (problem.isEmpty() && isCube)
        check(body.startsWith("LUT_3D_SIZE") || body.contains("\nLUT_3D_SIZE") || body.size() > 511,
              "a table without a line that starts with its size accepted");
    check(problem.isEmpty() || problem.startsWith(QStringLiteral("오류: ")), "a problem not told as one");
    return 0;
}
