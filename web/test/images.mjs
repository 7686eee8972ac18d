// The images the page is tested on, made from the demo image (a disk A
// and a disk B of the software) by changing a few bytes of it. A D88 disk
// starts with its header: the disk's size at 0x1C, then the track table at
// 0x20, one little-endian offset from the disk's start per track, where 0
// means the track is not there.

const diskSizeOffset = 0x1c;
const trackTableOffset = 0x20;

function diskSize(image, diskOffset) {
  return image.readUInt32LE(diskOffset + diskSizeOffset);
}

// The image with one track of the disk starting at diskOffset taken out
// of its track table.
export function withoutTrack(image, diskOffset, track) {
  const copy = Buffer.from(image);
  copy.writeUInt32LE(0, diskOffset + trackTableOffset + 4 * track);
  return copy;
}

// The first disk of the image, count times over.
export function copiesOfFirstDisk(image, count) {
  const disk = image.subarray(0, diskSize(image, 0));
  return Buffer.concat(Array.from({ length: count }, () => disk));
}

// The offsets of the image's disks, one after another.
export function diskOffsets(image) {
  const offsets = [];
  for (let offset = 0; offset + trackTableOffset <= image.length; ) {
    const size = diskSize(image, offset);
    if (size === 0) break;
    offsets.push(offset);
    offset += size;
  }
  return offsets;
}

const recordSize = 16;
const recordFields = { r: 2, density: 6, deleted: 7, status: 8 };

// The image with bytes of one sector record changed: the record-th of the
// track of the disk at diskOffset, fields by name ({ r: 27 }).
export function withRecord(image, diskOffset, track, record, fields) {
  const copy = Buffer.from(image);
  let at = diskOffset + copy.readUInt32LE(diskOffset + trackTableOffset + 4 * track);
  for (let i = 0; i < record; ++i) at += recordSize + copy.readUInt16LE(at + 14);
  for (const [name, value] of Object.entries(fields)) copy[at + recordFields[name]] = value;
  return copy;
}
