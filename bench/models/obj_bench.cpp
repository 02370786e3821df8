// Loads a generated OBJ model of about a million triangles (positions,
// texture coordinates and normals on every vertex) through WFObj::load and
// through tinyobjloader's LoadObj, alternately in each iteration, and prints
// the time ratio. Compiles the model with WFObj::render against a display
// list built straight from already parsed arrays. Measures the peak and the
// retained memory of each load, in a child process of its own, as a
// multiple of the file size.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <tiny_obj_loader.h>

#include "models/WFObj.h"

namespace
{

const int kGrid = 708; // 708 x 708 vertices: 2 * 707^2 = 999,698 triangles

struct Model
{
    std::string dir;
    std::string path;
    long long bytes = 0;
    // Runs at normal program exit, since the only Model is a static. The file goes first because
    // rmdir removes only an empty directory, and the empty-string tests skip whatever was never
    // created.
    ~Model()
    {
        if (!path.empty())
            std::remove(path.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
};

// The first call writes the file and later calls return the same Model at once, with a non-empty
// path as the sign that it is built.
const Model& model()
{
    static Model m;
    if (!m.path.empty())
        return m;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorlune-objbench-XXXXXX";
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable,
    // null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        std::abort();
    m.dir = buf.data();
    m.path = m.dir + "/grid.obj";

    std::string text;
    text.reserve(120u << 20);
    char line[160];
    text += "# generated terrain\no grid\n";
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            float fx = x * 0.01f, fy = y * 0.01f;
            // The remainder is 0 to 99, so heights stay between 0 and 0.0495. For x = 3, y = 2: 93
            // + 34 = 127, remainder 27, height 0.0135.
            float fz = 0.05f * static_cast<float>(((x * 31 + y * 17) % 100)) / 100.0f;
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", fx, fy, fz);
            text += line;
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            // Dividing by kGrid - 1 makes the last row and column land exactly on 1.
            std::snprintf(line, sizeof(line), "vt %.6f %.6f\n", x / float(kGrid - 1), y / float(kGrid - 1));
            text += line;
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            std::snprintf(line, sizeof(line), "vn %.6f %.6f %.6f\n", 0.01f * (x % 7), 0.01f * (y % 5), 0.999f);
            text += line;
        }
    text += "s 1\n";
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x)
        {
            // OBJ indices start at 1. The first cell has a = 1, b = 2, c = 709, d = 710 and gives
            // the triangles 1 2 710 and 1 710 709. One number serves for position, texture
            // coordinate and normal because the three loops above write their lines in the same
            // order.
            int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid, d = c + 1;
            std::snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a,
                          b, b, b, d, d, d, a, a, a, d, d, d, c, c, c);
            text += line;
        }
    // Binary mode keeps the file's size equal to text.size(), which the memory ratios divide by.
    // The stream is flushed and closed on return, before a caller can read the path.
    std::ofstream out(m.path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    m.bytes = static_cast<long long>(text.size());
    return m;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

bool loadTiny(const std::string& path, tinyobj::attrib_t& attrib, std::vector<tinyobj::shape_t>& shapes)
{
    // Materials and messages are dropped on return, so only attrib and shapes stay allocated when
    // the caller measures retained memory.
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str());
}

void BM_LoadVsTinyObj(benchmark::State& state)
{
    const Model& m = model();
    double ours = 0, theirs = 0;
    size_t faces = 0;
    for (auto _ : state)
    {
        // Each load sits in its own block, so freeing its result happens before the next clock
        // reading and counts towards that loader's time.
        auto t0 = std::chrono::steady_clock::now();
        {
            WFObj obj;
            if (!obj.load(FileLoader::Path(m.path, "grid.obj")))
                state.SkipWithError("WFObj::load failed");
            benchmark::DoNotOptimize(&obj);
        }
        auto t1 = std::chrono::steady_clock::now();
        {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            if (!loadTiny(m.path, attrib, shapes))
                state.SkipWithError("LoadObj failed");
            faces = shapes.empty() ? 0 : shapes[0].mesh.num_face_vertices.size();
        }
        auto t2 = std::chrono::steady_clock::now();
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
        // Only the WFObj time becomes the benchmark's reported time; tinyobjloader's appears in
        // the counters and the printed line.
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] = m.bytes / 1e6;
    state.counters["triangles"] = static_cast<double>(faces);
    state.counters["wfobj_s"] = ours / n;
    state.counters["tinyobj_s"] = theirs / n;
    state.counters["load_ratio"] = ours / theirs; // goal: <= 1.0
    std::printf("load: WFObj %.3f s, tinyobjloader %.3f s, ratio %.2f (goal <= 1.0)\n", ours / n, theirs / n,
                ours / theirs);
}
BENCHMARK(BM_LoadVsTinyObj)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Resident memory of this process in bytes: current and peak since the
// last reset.
long long statusBytes(const char* key)
{
    // Each line has the form "VmRSS:  1234 kB". Reading up to white space leaves the colon on the
    // key, so callers must pass it too. A missing key gives -1.
    std::ifstream f("/proc/self/status");
    std::string k;
    while (f >> k)
    {
        if (k == key)
        {
            long long kb = 0;
            f >> kb;
            return kb * 1024;
        }
        std::string rest;
        std::getline(f, rest);
    }
    return -1;
}

// Runs the load in a child of its own: the peak there belongs to it alone.
// Gives peak and retained memory above the start.
bool measureInChild(bool tiny, const std::string& path, long long* peak, long long* retained)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0)
    {
        // Writing 5 to clear_refs resets the VmHWM peak to the current resident size. The inner
        // block closes the stream, so the reset is done before base is read.
        close(fds[0]);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        long long base = statusBytes("VmRSS:");
        long long out[2] = {-1, -1};
        if (tiny)
        {
            tinyobj::attrib_t attrib;
            std::vector<tinyobj::shape_t> shapes;
            loadTiny(path, attrib, shapes);
            // Both readings are taken while the loaded data is still alive; after the block, the
            // retained figure would miss it.
            out[0] = statusBytes("VmHWM:") - base;
            out[1] = statusBytes("VmRSS:") - base;
        }
        else
        {
            WFObj obj;
            obj.load(FileLoader::Path(path, ""));
            out[0] = statusBytes("VmHWM:") - base;
            out[1] = statusBytes("VmRSS:") - base;
        }
        if (write(fds[1], out, sizeof(out)) != static_cast<ssize_t>(sizeof(out)))
            _exit(1);
        // _exit runs no static destructors. A plain exit would run the child's copy of Model's
        // destructor and delete the file the parent still needs.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing makes read return 0
    // instead of blocking forever. The result is then false and both figures stay -1.
    close(fds[1]);
    long long in[2] = {-1, -1};
    bool ok = read(fds[0], in, sizeof(in)) == static_cast<ssize_t>(sizeof(in));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *peak = in[0];
    *retained = in[1];
    return ok;
}

void BM_LoadMemory(benchmark::State& state)
{
    // Generating the file here, before any fork, keeps that work out of the children's
    // measurements.
    const Model& m = model();
    long long peak = 0, retained = 0, tinyPeak = 0, tinyRetained = 0;
    for (auto _ : state)
    {
        if (!measureInChild(false, m.path, &peak, &retained) || !measureInChild(true, m.path, &tinyPeak, &tinyRetained))
            state.SkipWithError("measuring in a child failed");
    }
    const double size = static_cast<double>(m.bytes);
    state.counters["peak_x_file"] = peak / size; // goal: <= 5
    state.counters["retained_x_file"] = retained / size;
    state.counters["tinyobj_peak_x_file"] = tinyPeak / size;
    state.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(tinyPeak);
    std::printf("memory: WFObj peak %.2fx file, retained %.2fx; tinyobjloader peak %.2fx, retained %.2fx; "
                "peak ratio %.2f (goal <= 5x file)\n",
                peak / size, retained / size, tinyPeak / size, tinyRetained / size,
                static_cast<double>(peak) / static_cast<double>(tinyPeak));
}
BENCHMARK(BM_LoadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

bool openWindow()
{
    static int state = 0;
    if (state == 0)
    {
        // Marked as failed before the attempt, so a failure is remembered and not retried: 0 is
        // untried, 1 open, -1 failed.
        state = -1;
        if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(320, 240, 0, SDL_OPENGL))
            state = 1;
    }
    return state == 1;
}

// Baseline: the same triangles as one GL_TRIANGLES batch straight from
// arrays that are parsed already.
GLuint compileArrays(const tinyobj::attrib_t& a, const tinyobj::shape_t& s)
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const tinyobj::index_t& i : s.mesh.indices)
    {
        // Indices count from 0 into flat arrays, so the file's vertex 710 is index 709 and starts
        // at vertices[2127]. The normal and texture coordinate must precede glVertex3fv, which
        // takes the current values.
        glNormal3fv(&a.normals[3 * i.normal_index]);
        glTexCoord2fv(&a.texcoords[2 * i.texcoord_index]);
        glVertex3fv(&a.vertices[3 * i.vertex_index]);
    }
    glEnd();
    glEndList();
    return list;
}

void BM_RenderVsArrays(benchmark::State& state)
{
    if (!openWindow())
    {
        state.SkipWithError("no GL window (DISPLAY unset?)");
        return;
    }
    const Model& m = model();
    WFObj obj;
    obj.load(FileLoader::Path(m.path, ""));
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    loadTiny(m.path, attrib, shapes);
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        GLuint a = obj.render(true, false);
        // Waits for the queued GL work, so it is charged to the side that issued it.
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        GLuint b = compileArrays(attrib, shapes[0]);
        glFinish();
        auto t2 = std::chrono::steady_clock::now();
        // Deleted after the last clock reading: untimed, and lists do not pile up over iterations.
        glDeleteLists(a, 1);
        glDeleteLists(b, 1);
        ours += seconds(t0, t1);
        theirs += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["render_s"] = ours / n;
    state.counters["arrays_s"] = theirs / n;
    state.counters["render_ratio"] = ours / theirs;
    std::printf("render: WFObj::render %.3f s, list from parsed arrays %.3f s, ratio %.2f\n", ours / n, theirs / n,
                ours / theirs);
}
BENCHMARK(BM_RenderVsArrays)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// All the benchmarks run in this one process and share one model file, which is removed when main
// returns.
BENCHMARK_MAIN();
