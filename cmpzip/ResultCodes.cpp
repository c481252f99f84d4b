/*
 * Maps each result number of the control to its UTF-8 message text. Numbers with no case here,
 * such as 6 or 9, all get the default text.
 */
#include "cmpzip/ResultCodes.h"

namespace cmpzip {

std::string_view resultText(std::int32_t code)
{
    switch (code) {
    case ResultCode::Done: return "工作完成";
    case ResultCode::FileNotFound: return "找不到檔案";
    case ResultCode::FolderNotFound: return "找不到資料夾";
    case ResultCode::FileNotWritable: return "此檔案不允許寫入";
    case ResultCode::FolderNotWritable: return "此資料夾不允許寫入";
    case ResultCode::EmptyName: return "檔案或目錄名稱不得為空值";
    case ResultCode::StepFileMissing: return "目的檔請輸入路徑";
    case ResultCode::EncodeFailed: return "加密處理過程中發生錯誤";
    case ResultCode::DecodeFailed: return "解密處理過程中發生錯誤";
    case ResultCode::NotAContainer: return "非本系統資料檔";
    case ResultCode::WrongPassPhrase: return "密碼不正確";
    case ResultCode::ChecksumMismatch: return "檔案錯誤";
    default: return "其他錯誤";
    }
}

} // namespace cmpzip
