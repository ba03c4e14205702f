// Reads the text messages out of one direction of a websocket's byte
// stream, as the proxy passes it on untouched: a test can then see what the
// app and the gateway said to each other without either knowing. Binary
// messages, control frames and compressed messages are skipped.

const MAX_MESSAGE_BYTES = 1024 * 1024;

// `skipHttpHead`: the stream starts with the server's handshake answer.
export function textMessageReader(onText, { skipHttpHead = false } = {}) {
  let buffer = Buffer.alloc(0);
  let inHead = skipHttpHead;
  let fragments = null;
  let fragmentsText = false;
  let failed = false;

  const frame = () => {
    if (buffer.length < 2) return false;
    const fin = (buffer[0] & 0x80) !== 0;
    const compressed = (buffer[0] & 0x40) !== 0;
    const opcode = buffer[0] & 0x0f;
    const masked = (buffer[1] & 0x80) !== 0;
    let length = buffer[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (buffer.length < 4) return false;
      length = buffer.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (buffer.length < 10) return false;
      length = Number(buffer.readBigUInt64BE(2));
      offset = 10;
    }
    if (length > MAX_MESSAGE_BYTES) {
      failed = true;
      return false;
    }
    const maskAt = offset;
    if (masked) offset += 4;
    if (buffer.length < offset + length) return false;
    const payload = Buffer.from(buffer.subarray(offset, offset + length));
    if (masked) for (let i = 0; i < payload.length; i++) payload[i] ^= buffer[maskAt + (i % 4)];
    buffer = buffer.subarray(offset + length);
    if (opcode >= 8) return true;
    if (opcode !== 0) {
      fragments = [];
      fragmentsText = opcode === 1 && !compressed;
    }
    if (fragments === null) return true;
    fragments.push(payload);
    if (fin) {
      if (fragmentsText) onText(Buffer.concat(fragments).toString("utf8"));
      fragments = null;
    }
    return true;
  };

  return (chunk) => {
    if (failed) return;
    buffer = Buffer.concat([buffer, chunk]);
    if (inHead) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      if (!/^HTTP\/1\.1 101 /.test(buffer.subarray(0, end).toString("latin1"))) {
        failed = true;
        return;
      }
      buffer = buffer.subarray(end + 4);
      inHead = false;
    }
    while (frame());
  };
}
