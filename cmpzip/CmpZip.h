// The archive and cipher control: plain ZIP archives and encoded containers. Every method returns
// a result code (never throws); ErrToString turns a code into its text. Texts are UTF-8, paths
// use "/".
#pragma once

#include <cstdint>
#include <string>

class CmpZip {
public:
    int32_t CompressFile(const std::string &SourceFile, const std::string &ZipFile);
    int32_t DeCompressFile(const std::string &uZipFileName, const std::string &uExtractDir);
    int32_t EnCode(const std::string &SourceName, const std::string &TargetName,
                   const std::string &PwString, std::string &NoteString);
    int32_t DeCode(const std::string &SourceName, const std::string &TargetName,
                   const std::string &PwString, std::string &NoteString);
    std::string ErrToString(int32_t &num);
};
