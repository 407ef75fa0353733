// Renders every label of a ZPL stream to PNG files: node render-zpl.js <modules dir> <zpl file> <out prefix>
// Writes <out prefix>-<n>.png for each label and prints how many it wrote.
const path = require("path");
// Debian 12's Node.js (18) has Web Crypto only as crypto.webcrypto; the renderer looks for it on globalThis.
if (!globalThis.crypto) globalThis.crypto = require("crypto").webcrypto;
const fs = require("fs");
const [modulos, arquivo, prefixo] = process.argv.slice(2);
const { ready } = require(path.join(modulos, "zpl-renderer-js"));
(async () => {
  const { api } = await ready;
  const zpl = fs.readFileSync(arquivo, "latin1");
  const imagens = await api.zplToBase64MultipleAsync(zpl, 101.6, 203.2, 8);
  imagens.forEach((b64, i) => fs.writeFileSync(`${prefixo}-${i}.png`, Buffer.from(b64, "base64")));
  console.log(imagens.length);
  process.exit(0);
})().catch((e) => {
  console.error(String(e && e.stack ? e.stack : e));
  process.exit(1);
});
