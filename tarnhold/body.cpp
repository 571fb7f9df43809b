// Request bodies: raw bytes, readers, JSON and multipart/form-data. File parts whose size
// is known up front are streamed from their reader, so an upload never sits in memory.
#include <random>

#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;
namespace http = platform::http;
namespace io = platform::io;

Body::Body(const MultipartRequest* m) {
  if (m != nullptr) {
    kind_ = Kind::Multipart;
    multipart_ = std::make_shared<const MultipartRequest>(*m);
  }
}

Body::Body(MultipartRequest m)
    : kind_(Kind::Multipart), multipart_(std::make_shared<const MultipartRequest>(std::move(m))) {}

Body::Body(std::shared_ptr<io::Reader> reader) {
  if (reader) {
    kind_ = Kind::Reader;
    reader_ = std::move(reader);
  }
}

void Body::setJSON(Result<std::string> encoded) {
  if (encoded) {
    bytes_ = std::move(encoded).value();
  } else {
    encodeStatus_ = std::unexpected(std::move(encoded).error());
  }
}

namespace {

// A reader of known size is streamed; any other is read whole, up to a bound, because every
// body goes out with an exact Content-Length.
Result<http::BodyPart> readerPart(const std::shared_ptr<io::Reader>& reader) {
  if (auto size = reader->remainingSize()) return http::BodyPart{{}, reader, *size};
  auto bytes = io::readAll(*reader, io::kMaxUnsizedBytes);
  if (!bytes && bytes.error().as<io::TooLarge>() != nullptr) {
    return platform::wrapErr("request body of unknown size", std::move(bytes).error());
  }
  return http::BodyPart{TRY(std::move(bytes)), nullptr, 0};
}

std::string randomBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string b;
  for (int i = 0; i < 30; ++i) b += kHex[rd() % 16];
  return b;
}

// A quoted name of Content-Disposition. A line break in a file name would end the part's
// headers and let the name write the body, so CR and LF are percent-encoded.
std::string escapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') {
      out += "%0D";
      continue;
    }
    if (c == '\n') {
      out += "%0A";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Appends to the last in-memory part, or starts one after a streamed part.
void appendBytes(std::vector<http::BodyPart>& parts, std::string_view bytes) {
  if (parts.empty() || parts.back().reader) parts.emplace_back();
  parts.back().bytes.append(bytes);
}

}  // namespace

Result<EncodedBody> encodeMultipart(const std::map<std::string, std::string>& fields,
                                    const std::vector<MultipartFile>& files) {
  struct Named {
    std::string field, file;
  };
  std::vector<Named> names;
  for (const auto& f : files) {
    Named n{f.FieldName.empty() ? "file" : f.FieldName,
            f.FileName.empty() ? "file" : platform::fs::baseName(f.FileName)};
    if (!f.Reader) {
      return fail("tarnhold: multipart file " + platform::text::quote(n.file) + " has nil reader");
    }
    names.push_back(std::move(n));
  }

  const std::string boundary = randomBoundary();
  std::vector<http::BodyPart> parts;
  bool first = true;
  auto partHeader = [&](const std::string& headers) {
    appendBytes(parts, (first ? "--" : "\r\n--") + boundary + "\r\n" + headers + "\r\n");
    first = false;
  };
  for (const auto& [name, value] : fields) {
    partHeader("Content-Disposition: form-data; name=\"" + escapeQuotes(name) + "\"\r\n");
    appendBytes(parts, value);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    partHeader("Content-Disposition: form-data; name=\"" + escapeQuotes(names[i].field) +
               "\"; filename=\"" + escapeQuotes(names[i].file) +
               "\"\r\nContent-Type: application/octet-stream\r\n");
    http::BodyPart content = TRY(readerPart(files[i].Reader));
    if (content.reader) {
      parts.push_back(std::move(content));
    } else {
      appendBytes(parts, content.bytes);
    }
  }
  appendBytes(parts, "\r\n--" + boundary + "--\r\n");
  return EncodedBody{true, std::move(parts), "multipart/form-data; boundary=" + boundary};
}

Result<EncodedBody> encodeRequestBody(const Body& body) {
  switch (body.kind()) {
    case Body::Kind::None:
      return EncodedBody{};
    case Body::Kind::Multipart:
      return encodeMultipart(body.multipart()->Fields, body.multipart()->Files);
    case Body::Kind::Raw:
      return EncodedBody{true, {http::BodyPart{body.bytes(), nullptr, 0}}, ""};
    case Body::Kind::Reader:
      return EncodedBody{true, {TRY(readerPart(body.reader()))}, ""};
    case Body::Kind::JSON:
      TRY(body.encodeStatus());
      return EncodedBody{true, {http::BodyPart{body.bytes(), nullptr, 0}}, "application/json"};
  }
  return EncodedBody{};
}

}  // namespace tarnhold
