// The picture cache: where a picture's address lands under the cache root, the hidden folders,
// and downloads from a loopback server.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include <shlobj.h>

#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"
#include "net/httpget.h"
#include "tests/feedcore/rsstest_support.h"

namespace {

struct CachePathCase {
  const char* url;
  const char* path;  // below the root "C:\cache\"; nullptr: not cached
};

const CachePathCase kCachePathCases[] = {
    {"http://host/folder/a.jpg", "host\\folder\\a.jpg"},
    {"https://host/a.jpg", "host\\a.jpg"},
    {"http://127.0.0.1:8080/p/a.png", "127.0.0.1_8080\\p\\a.png"},
    {"http://[::1]:8080/a.png", "%3A%3A1_8080\\a.png"},
    {"http://user:secret@host/a.jpg", "host\\a.jpg"},
    // A query is part of the file's name; its slashes make no folders.
    {"http://host/a.jpg?size=2", "host\\a.jpg%3Fsize=2"},
    {"http://host/a.php?u=/x/y&z=\"1\"", "host\\a.php%3Fu=%2Fx%2Fy&z=%221%22"},
    {"http://host/a.jpg#part", "host\\a.jpg"},
    // 表 (0x95 0x5C): its trail byte is no separator.
    {"http://host/\x95\x5c.jpg", "host\\\x95\x5c.jpg"},
    // What a file name cannot hold, and the escape's own "%".
    {"http://host/a\\b.jpg", "host\\a%5Cb.jpg"},
    {"http://host/a\\..\\..\\evil.exe", "host\\a%5C..%5C..%5Cevil.exe"},
    {"http://host/C:/Windows/evil.exe", "host\\C%3A\\Windows\\evil.exe"},
    {"http://host/a.jpg:stream", "host\\a.jpg%3Astream"},
    {"http://host/a*b|c<d>.jpg", "host\\a%2Ab%7Cc%3Cd%3E.jpg"},
    {"http://host/a%20b.jpg", "host\\a%2520b.jpg"},
    {"http://host/a\tb.jpg", "host\\a%09b.jpg"},
    {"http://host/a\x7f.jpg", "host\\a%7F.jpg"},
    // Parent steps, and the dots and blanks Windows would drop from a name's end.
    {"http://host/../../evil.exe", "host\\%2E%2E\\%2E%2E\\evil.exe"},
    {"http://host/a/..", "host\\a\\%2E%2E"},
    {"http://host/a/./b.jpg", "host\\a\\%2E\\b.jpg"},
    {"http://host/a. /b.jpg", "host\\a%2E%20\\b.jpg"},
    // Empty pieces.
    {"http://host/", "host\\%"},
    {"http://host/dir//a.jpg", "host\\dir\\%\\a.jpg"},
    // Device names, with any extension and in any case.
    {"http://h/aux.jpg", "h\\%61ux.jpg"},
    {"http://h/CON", "h\\%43ON"},
    {"http://h/dir/nul.tar.gz", "h\\dir\\%6Eul.tar.gz"},
    {"http://h/Lpt1 .png", "h\\%4Cpt1 .png"},
    {"http://h/com9/a.jpg", "h\\%63om9\\a.jpg"},
    {"http://aux/a.jpg", "%61ux\\a.jpg"},
    {"http://h/com10.jpg", "h\\com10.jpg"},
    {"http://h/auxiliary.jpg", "h\\auxiliary.jpg"},
    {"http://C:/evil.exe", "C\\evil.exe"},
    // Not a picture address of the web.
    {"", nullptr},
    {"http://", nullptr},
    {"http://host:80x/a.jpg", nullptr},
    {"ftp://host/a.jpg", nullptr},
    {"file:///C:/a.jpg", nullptr},
    {"\\\\server\\share\\a.jpg", nullptr},
    {"C:\\a.jpg", nullptr},
};

}  // namespace

TEST(PictureCachePath, StaysUnderTheRoot) {
  CRssUtil reader;
  reader.SetCacheRoot("C:\\cache\\");
  for (const CachePathCase& c : kCachePathCases) {
    SCOPED_TRACE(c.url);
    CString expected = c.path ? CString("C:\\cache\\") + c.path : CString();
    EXPECT_STREQ(expected, reader.GetCachePath(c.url));
  }
}

TEST(PictureCachePath, DefaultRootIsTheLocalApplicationDataFolder) {
  CString appData;
  ASSERT_TRUE(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, appData));
  CRssUtil reader;
  EXPECT_STREQ(appData + "Tidelark\\", reader.GetCacheRoot());
  EXPECT_STREQ(appData + "Tidelark\\host\\folder\\a.jpg", reader.GetCachePath("http://host/folder/a.jpg"));
}

// Pictures from the test's own server on 127.0.0.1, as the demo's profile allows.
struct LoopbackReader : CRssUtil {
  LoopbackReader() { SetLoopbackPicturesAllowed(true); }
};

class PictureCache : public RssTest {
protected:
  LoopbackHttpServer m_server;
};

TEST_F(PictureCache, CreateDirectoriesMakesHiddenFolders) {
  CString path = m_scratch + "\\a\\b\\c.jpg";
  EXPECT_TRUE(CRssUtil::CreateDirectories(path));
  for (CString folder : {m_scratch + "\\a", m_scratch + "\\a\\b"}) {
    DWORD attributes = GetFileAttributesA(folder);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes) << folder;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_FALSE(PathExists(path)) << "the file name is no folder";
  EXPECT_TRUE(CRssUtil::CreateDirectories(path)) << "existing folders are fine";
}

TEST_F(PictureCache, CreateDirectoriesFailsWhereAFileStandsInTheWay) {
  CString blocker = m_scratch + "\\file";
  HANDLE file = CreateFileA(blocker, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  EXPECT_FALSE(CRssUtil::CreateDirectories(blocker + "\\sub\\a.jpg"));
}

TEST_F(PictureCache, DownloadWritesTheWholeBody) {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i * 7 % 251);  // not a multiple of 512
  m_server.Route("/pic/a.jpg", {200, "Content-Type: image/jpeg\r\nLast-Modified: Tue, 01 Mar 2005 12:00:00 GMT\r\n", body});
  LoopbackReader reader;
  CString path = m_cacheRoot + "pic\\a.jpg";
  CString lastModified;
  EXPECT_TRUE(reader.DownloadFile(m_server.Url("/pic/a.jpg").c_str(), path, lastModified));
  EXPECT_EQ(body, ReadWholeFile(path));
  EXPECT_STREQ("Tue, 01 Mar 2005 12:00:00 GMT", lastModified);
  EXPECT_EQ(2, CountEntries(m_cacheRoot)) << "the folder and the file, no temporary file";
}

TEST_F(PictureCache, KnownLastModifiedKeepsTheCachedFile) {
  m_server.Route("/b.jpg", {200, "Last-Modified: Tue, 01 Mar 2005 12:00:00 GMT\r\n", "new"});
  CString path = m_cacheRoot + "b.jpg";
  ASSERT_TRUE(CRssUtil::CreateDirectories(path));
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  DWORD written = 0;
  WriteFile(file, "old", 3, &written, NULL);
  CloseHandle(file);
  LoopbackReader reader;
  CString lastModified = "Tue, 01 Mar 2005 12:00:00 GMT";
  EXPECT_TRUE(reader.DownloadFile(m_server.Url("/b.jpg").c_str(), path, lastModified));
  EXPECT_EQ("old", ReadWholeFile(path));
  lastModified.Empty();
  EXPECT_TRUE(reader.DownloadFile(m_server.Url("/b.jpg").c_str(), path, lastModified));
  EXPECT_EQ("new", ReadWholeFile(path));
}

TEST_F(PictureCache, NotFoundStoresNothingAndIsNoFailure) {
  LoopbackReader reader;
  CString path = m_cacheRoot + "missing.jpg";
  CString lastModified;
  EXPECT_TRUE(reader.DownloadFile(m_server.Url("/missing.jpg").c_str(), path, lastModified));
  EXPECT_FALSE(PathExists(m_cacheRoot));
}

TEST_F(PictureCache, FailedDownloadLeavesNoFileBehind) {
  m_server.Route("/c.jpg", {200, "Last-Modified: Tue, 01 Mar 2005 12:00:00 GMT\r\n", "picture"});
  CString path = m_cacheRoot + "c.jpg";
  // A folder that is not empty where the file should go.
  ASSERT_TRUE(CRssUtil::CreateDirectories(path + "\\inner\\x"));
  LoopbackReader reader;
  CString lastModified;
  EXPECT_FALSE(reader.DownloadFile(m_server.Url("/c.jpg").c_str(), path, lastModified));
  EXPECT_EQ(2, CountEntries(m_cacheRoot)) << "only the folders in the way, no temporary file";
}

TEST_F(PictureCache, PicturesWithAQueryOrADeviceNameAreCachedLikeOthers) {
  m_server.Route("/pic/aux.jpg", {200, "", "device"});
  m_server.Route("/pic/a.jpg?size=2&w=/x", {200, "", "query"});
  LoopbackReader reader;
  reader.SetCacheRoot(m_cacheRoot);
  for (const char* object : {"/pic/aux.jpg", "/pic/a.jpg?size=2&w=/x"}) {
    SCOPED_TRACE(object);
    const std::string url = m_server.Url(object);
    const CString path = reader.GetCachePath(url.c_str());
    ASSERT_EQ(0, path.Find(m_cacheRoot));
    CString lastModified;
    EXPECT_TRUE(reader.DownloadFile(url.c_str(), path, lastModified));
    EXPECT_EQ(m_server.Requests().back(), "GET " + std::string(object));
    EXPECT_EQ(std::string(object) == "/pic/aux.jpg" ? "device" : "query", ReadWholeFile(path));
  }
  EXPECT_EQ(4, CountEntries(m_cacheRoot)) << "the host's folder, the pic folder and two files";
}

TEST_F(PictureCache, APicturePastItsCapIsNotKept) {
  m_server.Route("/big.jpg", {200, "", std::string(HTTP_PICTURE_CAP + 1, 'p')});
  LoopbackHttpServer::Response endless;
  endless.behaviour = LoopbackHttpServer::Behaviour::Endless;
  m_server.Route("/endless.jpg", endless);
  LoopbackReader reader;
  for (const char* object : {"/big.jpg", "/endless.jpg"}) {
    SCOPED_TRACE(object);
    CString lastModified;
    EXPECT_FALSE(reader.DownloadFile(m_server.Url(object).c_str(), m_cacheRoot + "p.jpg", lastModified));
    EXPECT_FALSE(PathExists(m_cacheRoot + "p.jpg"));
    EXPECT_FALSE(PathExists(m_cacheRoot + "p.jpg.tmp"));
  }
}

TEST_F(PictureCache, OnlyWebAddressesAreDownloaded) {
  CString source = m_scratch + "\\source.jpg";
  HANDLE file = CreateFileA(source, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  CloseHandle(file);
  LoopbackReader reader;
  CString lastModified;
  CString fileUrl = "file:///" + source;
  fileUrl.Replace('\\', '/');
  for (CString url : {fileUrl, source, CString("\\\\127.0.0.1\\share\\a.jpg")}) {
    SCOPED_TRACE(static_cast<LPCSTR>(url));
    EXPECT_FALSE(reader.DownloadFile(url, m_cacheRoot + "a.jpg", lastModified));
  }
  EXPECT_FALSE(PathExists(m_cacheRoot));
}

// A feed's picture address goes to no private host, nor to this machine unless loopback is allowed:
// the first address is held to the rule its redirects are.
TEST_F(PictureCache, APictureOnThisMachineOrAPrivateHostIsNeverRequested) {
  m_server.Route("/pic/a.jpg", {200, "", "picture"});
  CRssUtil reader;
  reader.SetLoopbackPicturesAllowed(false);
  const std::string port = std::to_string(m_server.Port());
  for (const std::string& url : {m_server.Url("/pic/a.jpg"), "http://localhost:" + port + "/pic/a.jpg",
                                "http://2130706433:" + port + "/pic/a.jpg", "http://192.168.1.1:" + port + "/a.jpg",
                                "http://10.0.0.1:" + port + "/a.jpg", "http://[::1]:" + port + "/a.jpg"}) {
    SCOPED_TRACE(url);
    CString lastModified;
    EXPECT_FALSE(reader.DownloadFile(url.c_str(), m_cacheRoot + "a.jpg", lastModified));
  }
  EXPECT_TRUE(m_server.Requests().empty());
  EXPECT_FALSE(PathExists(m_cacheRoot));
  reader.SetLoopbackPicturesAllowed(true);
  CString lastModified;
  EXPECT_TRUE(reader.DownloadFile(m_server.Url("/pic/a.jpg").c_str(), m_cacheRoot + "a.jpg", lastModified));
  EXPECT_EQ(m_server.Requests().size(), 1u);
}
