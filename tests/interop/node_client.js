// A node-soap client of the served calculator, made by the SOAP stack from the WSDL URL that
// Portico serves, used with its defaults. Prints one line per check and exits non-zero when
// any fails. Arguments: the WSDL URL, the endpoint of a class that is not served.
'use strict';
const path = require('path');
const soap = require(path.join(__dirname, 'node_modules', 'soap'));

let failures = 0;
function expect(what, expected, actual) {
  const e = JSON.stringify(expected);
  const a = JSON.stringify(actual);
  if (e === a) {
    console.log(`ok   ${what}`);
  } else {
    failures++;
    console.log(`FAIL ${what}: expected ${e}, got ${a}`);
  }
}

async function call(client, method, args) {
  const [result] = await client[`${method}Async`](args);
  return result;
}

async function main() {
  const [wsdlUrl, refusedEndpoint] = process.argv.slice(2);
  if (!refusedEndpoint) {
    console.error('usage: node_client.js <WSDL URL> <endpoint of an unserved class>');
    process.exit(2);
  }
  const client = await soap.createClientAsync(wsdlUrl);

  expect('Add(2, 3)', { return: 0, sum: 5 }, await call(client, 'Add', { a: 2, b: 3 }));
  // What the SOAP stack sent of its own accord: its own envelope prefix, no CLSID header entry.
  expect('the request has the SOAP stack\'s envelope prefix', true,
    client.lastRequest.includes('<soap:Envelope'));
  expect('the request names no class in its envelope', false,
    client.lastRequest.includes('CLSID'));
  expect('Divide(17, 5)', { return: 0, quotient: 3, remainder: 2 },
    await call(client, 'Divide', { dividend: 17, divisor: 5 }));
  // The method's failure travels in "return", as the method's HRESULT (DISP_E_DIVBYZERO).
  expect('Divide(1, 0)', { return: -2147352558, quotient: 0, remainder: 0 },
    await call(client, 'Divide', { dividend: 1, divisor: 0 }));

  for (const text of ['<b a="1">&amp; \'x\'</b>', 'café crème', '€ 日本語 ü', 'ab\u{1F600}']) {
    expect(`Echo ${text}`, { return: 0, echoed: text }, await call(client, 'Echo', { text }));
  }
  // The object counts UTF-16 units: what it received is the text that was sent.
  expect('Length of "café €"', { return: 0, Length: 6 },
    await call(client, 'Length', { text: 'café €' }));

  expect('Increment(41)', { return: 0, value: 42 }, await call(client, 'Increment', { value: 41 }));

  // A request the extension refuses: its fault, read as a SOAP fault.
  client.setEndpoint(refusedEndpoint);
  try {
    await call(client, 'Add', { a: 2, b: 3 });
    failures++;
    console.log('FAIL an unserved class gets a SOAP fault: the call succeeded');
  } catch (err) {
    const fault = err.root && err.root.Envelope && err.root.Envelope.Body &&
      err.root.Envelope.Body.Fault;
    expect('an unserved class gets a SOAP fault',
      { faultcode: 'Client.InvalidRequest', faultstring: 'Invalid Request' },
      fault && { faultcode: fault.faultcode, faultstring: fault.faultstring });
    expect('with HTTP status 500', 500, err.response && err.response.status);
  }

  console.log(`${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch((err) => {
  console.log(`FAIL ${err.stack || err}`);
  process.exit(1);
});
