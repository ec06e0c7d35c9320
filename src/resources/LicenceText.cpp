#include "LicenceText.h"

// End-user licence agreement shown on the installer's licence page.
// Eleven paragraphs, one line each; plain ASCII.
const juce::String qm_eula =
    "IMPORTANT NOTICE: PLEASE READ THIS END-USER LICENCE AGREEMENT CAREFULLY BEFORE "
    "INSTALLING OR USING QM-505. BY INSTALLING, COPYING, ACCESSING OR OTHERWISE USING THE "
    "SOFTWARE, YOU CONFIRM THAT YOU HAVE READ THIS AGREEMENT, THAT YOU UNDERSTAND IT AND THAT "
    "YOU ACCEPT TO BE BOUND BY ALL OF ITS TERMS. IF YOU DO NOT ACCEPT THESE TERMS, DO NOT "
    "INSTALL OR USE THE SOFTWARE AND CLOSE THIS INSTALLER NOW.\n\n"

    "This End-User Licence Agreement (the \"Agreement\") is a legal agreement between you, "
    "either as an individual or on behalf of a single legal entity (\"you\"), and Quenmoor, "
    "Inc. (\"Quenmoor\") for the QM-505 audio plug-in, including its installer, presets, sample "
    "content, documentation and any updates that Quenmoor may supply to you (together, the "
    "\"Software\"). The Software is licensed to you, not sold.\n\n"

    "Subject to your compliance with this Agreement, Quenmoor grants you a personal, "
    "non-exclusive, non-transferable licence to install and use one copy of the Software on "
    "up to three computers that you own or control, provided that the Software is used by "
    "only one person at any one time. You may use the Software to create, record, mix and "
    "perform audio material, and you may distribute and sell the audio material you create "
    "with it without paying any further fee to Quenmoor.\n\n"

    "You may not, and you may not permit anyone else to: copy the Software except as "
    "expressly allowed above or for a single backup copy; rent, lease, lend, sell, sublicense "
    "or otherwise transfer the Software to any third party; decompile, disassemble or reverse "
    "engineer the Software, except to the extent that applicable law expressly permits it; "
    "remove or alter any notice of ownership; or redistribute the presets or sample content "
    "on their own or as part of any competing product.\n\n"

    "The Software, and all copies of it, remain the property of Quenmoor and its licensors "
    "and are protected by copyright and other intellectual property laws and international "
    "treaties. All rights that are not expressly granted to you under this Agreement are "
    "reserved by Quenmoor. Nothing in this Agreement transfers to you any title to, or "
    "ownership of, the Software, or any right to use the names, logos or trademarks of "
    "Quenmoor.\n\n"

    "Quenmoor may, at its discretion, provide updates, fixes or new versions of the Software. "
    "Any such update is covered by this Agreement unless it comes with its own terms. Neither "
    "the Software nor its installer connects to the internet on its own initiative, and neither "
    "collects any personal data, audio material or project files; an update reaches you only "
    "when you choose to obtain and install it yourself.\n\n"

    "This Agreement takes effect when you first install or use the Software and remains in "
    "force until it is terminated. You may terminate it at any time by uninstalling the "
    "Software and destroying all copies of it. This Agreement ends automatically and without "
    "notice if you fail to comply with any of its terms. Upon termination you must stop all "
    "use of the Software and destroy all copies in your possession or control.\n\n"

    "DISCLAIMER OF WARRANTY: THE SOFTWARE IS PROVIDED \"AS IS\" AND \"AS AVAILABLE\", WITH ALL "
    "FAULTS AND WITHOUT WARRANTY OF ANY KIND. TO THE MAXIMUM EXTENT PERMITTED BY APPLICABLE "
    "LAW, QUENMOOR DISCLAIMS ALL WARRANTIES, WHETHER EXPRESS, IMPLIED OR STATUTORY, INCLUDING "
    "ANY IMPLIED WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE, TITLE AND "
    "NON-INFRINGEMENT. QUENMOOR DOES NOT WARRANT THAT THE SOFTWARE WILL MEET YOUR NEEDS OR "
    "THAT IT WILL RUN WITHOUT INTERRUPTION OR ERROR.\n"

    "LIMITATION OF LIABILITY: TO THE MAXIMUM EXTENT PERMITTED BY APPLICABLE LAW, IN NO EVENT "
    "SHALL QUENMOOR OR ITS LICENSORS BE LIABLE FOR ANY INDIRECT, INCIDENTAL, SPECIAL, "
    "CONSEQUENTIAL OR PUNITIVE DAMAGES, OR FOR ANY LOSS OF DATA, AUDIO MATERIAL, PROFITS OR "
    "REVENUE, ARISING OUT OF OR IN CONNECTION WITH THE USE OF, OR INABILITY TO USE, THE "
    "SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGES. QUENMOOR'S TOTAL LIABILITY "
    "SHALL NOT EXCEED THE AMOUNT YOU PAID FOR THE SOFTWARE.\n\n"

    "You agree to comply with all export laws and regulations that apply to the Software. "
    "This Agreement is governed by the laws of the State of Delaware, United States of "
    "America, without regard to its conflict of law rules, and the courts located there shall "
    "have exclusive jurisdiction over any dispute arising from it, unless the law of your "
    "country of residence requires otherwise.\n"

    "This Agreement is the entire agreement between you and Quenmoor concerning the Software "
    "and replaces any prior understanding. If any provision of it is held to be "
    "unenforceable, the remaining provisions stay in full force. Failure by Quenmoor to "
    "enforce any right is not a waiver of that right. Questions about this Agreement may be "
    "sent to Quenmoor, Inc. through the contact details given on its website.";
