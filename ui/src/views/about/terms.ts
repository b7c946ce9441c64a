export const MAKER = 'Quorvane Technologies Private Limited'

export interface TermsSection {
  heading: string
  paragraph: string
  points?: readonly string[]
}

export const TERMS: readonly TermsSection[] = [
  {
    heading: '1. Agreement to Terms',
    paragraph:
      'By installing or using Harvio you agree to be bound by these terms. Harvio is a local-first application that manages your Zoom cloud recordings and synchronises them to your own drive.',
  },
  {
    heading: '2. Privacy Policy & Secure Credentials',
    paragraph:
      'Quorvane Technologies values your privacy. Harvio works locally only, and your data stays on your machine:',
    points: [
      'Your Zoom client ID and client secret are encrypted with AES-256-GCM before they are stored.',
      'Keys and tokens are kept on your local drive and are sent to no server or service other than the Zoom API.',
      'No usage logs or analytics ever leave the local SQLite database.',
    ],
  },
  {
    heading: '3. End User Responsibilities',
    paragraph:
      'You are responsible for keeping your Zoom API credentials and your operating system secure, and for complying with the laws that apply to storing the meeting media you download.',
  },
  {
    heading: '4. Third-Party Services',
    paragraph:
      "Harvio reaches Zoom's API on your behalf, with the access you grant when you connect your account. Your use of Zoom and of the recordings it hosts remains subject to Zoom's own terms of service and policies.",
  },
  {
    heading: '5. Limitation of Liability',
    paragraph: `In no event shall ${MAKER} or its directors be liable for any direct, indirect, special, incidental or consequential damages arising out of the use of, or the inability to use, this software, even if advised of the possibility of such damages.`,
  },
]
