// A simulated machine whose drive C: is a fresh host folder with the data
// folder \WKORVELTD\SEM, plus helpers to build and read the data files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/records/file_header.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "platform/posix/posix_system.h"

namespace data::testing {

using Bytes = std::vector<std::uint8_t>;

class DataFolderTest : public ::testing::Test {
protected:
    static constexpr const char* folder = "C:\\WKORVELTD\\SEM";

    void SetUp() override {
        // A memory file system where there is one: the conversion flushes its
        // files, and the crash test runs it a few hundred times.
        std::string tmpl = "/dev/shm/korvelt-data-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            tmpl = "/tmp/korvelt-data-XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        }
        root_ = tmpl;
        std::filesystem::create_directories(root_ + "/c/WKORVELTD/SEM");
        sys_ = make_system();
    }
    void TearDown() override {
        sys_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::unique_ptr<platform::posix::PosixSystem> make_system() const {
        platform::posix::PosixConfig c;
        c.drives = {{'C', root_ + "/c"}};
        c.mutex_folder = root_ + "/mutex";
        return std::make_unique<platform::posix::PosixSystem>(c);
    }
    platform::posix::PosixSystem& sys() { return *sys_; }
    static std::string path(const std::string& name) { return std::string(folder) + "\\" + name; }

    std::string host(const std::string& name) const { return root_ + "/c/WKORVELTD/SEM/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
    Bytes read(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(host(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copies every file of the data folder into `to` (a host folder), and back.
    void save_folder(const std::string& to) const {
        std::filesystem::remove_all(to);
        std::filesystem::copy(root_ + "/c/WKORVELTD/SEM", to);
    }
    void restore_folder(const std::string& from) const {
        std::filesystem::remove_all(root_ + "/c/WKORVELTD/SEM");
        std::filesystem::copy(from, root_ + "/c/WKORVELTD/SEM");
    }

    void write_master(const std::string& version) const {
        base::TMasterRecord m;
        // Bytes the conversion never interprets must survive it.
        for (std::size_t i = 0; i < base::TMasterRecord::size; ++i) m.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        m.set_data_version(base::ShortString<5>(version));
        write("stamm.dat", Bytes(m.data(), m.data() + base::TMasterRecord::size));
    }
    base::TMasterRecord master() const {
        base::TMasterRecord m;
        const Bytes b = read("stamm.dat");
        std::memcpy(m.data(), b.data(), std::min(b.size(), base::TMasterRecord::size));
        return m;
    }

    // A keyed data file: header, then the records; those with a non-zero
    // free_link are chained in file order.
    template <typename Layout>
    static Bytes keyed_file(std::vector<Layout> records) {
        base::TFileHeader h;
        h.record_size = static_cast<std::uint16_t>(Layout::size);
        std::vector<std::size_t> deleted;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].free_link() != 0) deleted.push_back(i);
        h.free_count = static_cast<std::int32_t>(deleted.size());
        if (!deleted.empty()) h.first_free = static_cast<std::int32_t>(deleted[0] + 1);
        for (std::size_t j = 0; j < deleted.size(); ++j) {
            records[deleted[j]].set_free_link(j + 1 < deleted.size() ? static_cast<std::int32_t>(deleted[j + 1] + 1)
                                                                     : -1);
        }
        Bytes out(Layout::size * (records.size() + 1), 0);
        h.encode(out.data());
        for (std::size_t i = 0; i < records.size(); ++i)
            std::memcpy(out.data() + (i + 1) * Layout::size, records[i].data(), Layout::size);
        return out;
    }

    static base::TParticipantRecord351 old_record(const std::string& ix2, const std::string& ix1_utf8,
                                                  const std::string& ix3_utf8 = "", bool deleted = false) {
        base::TParticipantRecord351 r;
        r.set_ix2_field(base::ShortString<5>(ix2));
        r.set_ix1_field(base::ShortString<25>::from_utf8(ix1_utf8));
        r.set_ix3_field(base::ShortString<20>::from_utf8(ix3_utf8));
        r.set_ix4_prefix(base::ShortString<3>("K"));
        r.set_ix4_suffix(base::ShortString<5>("12"));
        if (deleted) r.set_free_link(1);
        return r;
    }

    template <typename Layout>
    std::vector<Layout> records_of(const std::string& name) const {
        const Bytes b = read(name);
        std::vector<Layout> out;
        for (std::size_t at = Layout::size; at + Layout::size <= b.size(); at += Layout::size) {
            Layout r;
            std::memcpy(r.data(), b.data() + at, Layout::size);
            out.push_back(r);
        }
        return out;
    }

    std::string root_;
    std::unique_ptr<platform::posix::PosixSystem> sys_;
};

}  // namespace data::testing
