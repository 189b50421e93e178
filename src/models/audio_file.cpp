/*
 * Builds the table that RecordAdapter walks to encode, decode and check audio file records. A
 * missing objectKey stays empty, a missing updatedAt takes the current time, and the other fields
 * are required.
 */
#include "models/audio_file.h"

namespace sonavi {

const FieldList<AudioFile>& AudioFile::fields() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const FieldList<AudioFile> list = {
      field<&AudioFile::id>(0, "id"),
      field<&AudioFile::folderId>(1, "folderId"),
      field<&AudioFile::filePath>(2, "filePath"),
      field<&AudioFile::fileName>(3, "fileName"),
      field<&AudioFile::duration>(4, "duration"),
      field<&AudioFile::createdAt>(5, "createdAt"),
      field<&AudioFile::isProcessed>(6, "isProcessed"),
      field<&AudioFile::storageType>(7, "storageType"),
      fieldOrNow<&AudioFile::updatedAt>(8, "updatedAt"),
      field<&AudioFile::isDeleted>(9, "isDeleted"),
      field<&AudioFile::objectKey>(10, "objectKey"),
      field<&AudioFile::sortOrder>(11, "sortOrder"),
  };
  return list;
}

}  // namespace sonavi
